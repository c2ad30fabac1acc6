// The engine's platform layer on Win32: the classic handle-based file calls (_lopen, _lread,
// _llseek, _lcreat, _lwrite, _lclose), moveable global memory locked for its whole life,
// OEM/ANSI conversion, DOS time conversion, the error box and the two progress messages sent
// to the progress dialog, and the queue drain of the progress dialog.
#include "unzip/host/engine_host.h"

#include "ui/message_numbers.h"
#include "ui/message_text.h"
#include "ui/pump_messages.h"

#include <windows.h>

namespace {

HFILE AsHfile(HostFile file) {
    return static_cast<HFILE>(file);
}

HostFile OpenArchiveFile(const char* path) {
    HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
    return file == HFILE_ERROR ? HostNoFile : file;
}

int32_t ReadBytes(HostFile file, void* buffer, uint32_t count) {
    UINT n = _lread(AsHfile(file), buffer, count);
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(n);
}

int32_t SeekFile(HostFile file, int32_t distance, int origin) {
    LONG at = _llseek(AsHfile(file), distance, origin == 0 ? FILE_BEGIN : FILE_CURRENT);
    return at == HFILE_ERROR ? -1 : static_cast<int32_t>(at);
}

void CloseFile(HostFile file) {
    _lclose(AsHfile(file));
}

HostFile CreateOutput(const char* path) {
    HFILE file = _lcreat(path, 0);
    return file == HFILE_ERROR ? HostNoFile : file;
}

int32_t WriteBytes(HostFile file, const void* data, uint32_t count) {
    UINT n = _lwrite(AsHfile(file), static_cast<LPCCH>(data), count);
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(n);
}

bool SetDosTime(HostFile file, uint16_t dosDate, uint16_t dosTime) {
    FILETIME local;
    FILETIME utc;
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local)) return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    // The handle of _lcreat is the file's kernel handle.
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
    return SetFileTime(handle, nullptr, nullptr, &utc) != FALSE;
}

bool DeleteOutput(const char* path) {
    return DeleteFileA(path) != FALSE;
}

bool AllocateBlock(uint32_t size, HostMemory* block) {
    block->Handle = nullptr;
    block->Data = nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (handle == nullptr) return false;
    void* data = GlobalLock(handle);
    if (data == nullptr) {
        GlobalFree(handle);
        return false;
    }
    block->Handle = handle;
    block->Data = data;
    return true;
}

void FreeBlock(HostMemory* block) {
    if (block->Handle != nullptr) {
        GlobalUnlock(static_cast<HGLOBAL>(block->Handle));
        GlobalFree(static_cast<HGLOBAL>(block->Handle));
    }
    block->Handle = nullptr;
    block->Data = nullptr;
}

void OemToAnsiText(char* text) {
    OemToCharA(text, text);
}

void AnsiToOemText(char* text) {
    CharToOemA(text, text);
}

void ShowErrorBox(HostWindow owner, const char* text) {
    // The answer of a single OK button tells nothing.
    (void)MessageBoxA(static_cast<HWND>(owner), text, nullptr, MB_ICONERROR);
}

void SendSetFile(HostWindow window, const char* name) {
    SendMessageA(static_cast<HWND>(window), PDM_SETFILE, 0, reinterpret_cast<LPARAM>(name));
}

intptr_t SendProgress(HostWindow window, uint16_t units) {
    return SendMessageA(static_cast<HWND>(window), PDM_PROGRESS, units, 0);
}

int DrainMessages() {
    return PumpMessages();
}

bool SameTextIgnoringCase(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

const char* LoadText(int id) {
    return LoadMessage(id);
}

} // namespace

const EngineHost PlatformHost = {
    OpenArchiveFile, ReadBytes,     SeekFile,
    CloseFile,       CreateOutput,  WriteBytes,
    SetDosTime,      DeleteOutput,  AllocateBlock,
    FreeBlock,       OemToAnsiText, AnsiToOemText,
    ShowErrorBox,    SendSetFile,   SendProgress,
    DrainMessages,   LoadText,      SameTextIgnoringCase,
};

const EngineHost* Host = &PlatformHost;
