// The distribution text files. Both passes verify every file again (present, with exactly the
// setup program's time); the copy pass drains the message queue only between files, so a
// Cancel click is handled before the next file, whose copy then stops after its first block.
// A stopped copy keeps what it wrote and still gets the source's time.
#include "deploy/dist_files.h"

#include "common/bounded_text.h"
#include "deploy/file_exists.h"
#include "driver/setup_state.h"
#include "ui/message_numbers.h"
#include "ui/message_text.h"
#include "ui/progress_dialog.h"
#include "ui/pump_messages.h"
#include "ui/resources/resource_ids.h"

uint32_t MeterBytesAtUpdate = 0;

namespace {

constexpr size_t NameCapacity = 264; // the installed name and the destination path

// A file opened or created with the classic handle calls, closed when it goes.
class ClassicFile {
  public:
    explicit ClassicFile(HFILE file) : file_(file) {}
    ~ClassicFile() {
        if (IsOpen()) _lclose(file_);
    }
    ClassicFile(const ClassicFile&) = delete;
    ClassicFile& operator=(const ClassicFile&) = delete;
    bool IsOpen() const { return file_ != HFILE_ERROR; }
    HFILE Get() const { return file_; }

  private:
    HFILE file_;
};

// The movable copy buffer, locked while it lives.
class CopyBuffer {
  public:
    CopyBuffer() : block_(GlobalAlloc(GMEM_MOVEABLE, CopyBufferSize)) {
        if (block_) bytes_ = static_cast<char*>(GlobalLock(block_));
    }
    ~CopyBuffer() {
        if (bytes_) GlobalUnlock(GlobalHandle(bytes_));
        if (block_) GlobalFree(block_);
    }
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;
    char* Bytes() const { return bytes_; }

  private:
    HGLOBAL block_;
    char* bytes_ = nullptr;
};

HANDLE AsHandle(HFILE file) {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
}

void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Copies block after block; the files are open and the buffer is locked.
int CopyBlocks(HFILE source, HFILE destination, char* buffer) {
    for (;;) {
        const UINT got = _lread(source, buffer, CopyBufferSize);
        // A failed read is reported as the source not being readable; taking HFILE_ERROR
        // as a count would write 65535 bytes of whatever the buffer holds.
        if (got == static_cast<UINT>(HFILE_ERROR)) return CopyOpenFailed;
        const UINT n = got & 0xFFFF;
        if (_lwrite(destination, buffer, n) != n) return CopyWriteFailed;
        uint32_t position = 0;
        if (CountCopiedBlock(CopiedBytes, MeterBytesAtUpdate, n, position))
            SendDlgItemMessageA(ProgressDialog, IDC_PROGRESS_METER, MM_SETPOS, position, 0);
        if (n != CopyBufferSize || CancelRequested) {
            CopyFileTime(source, destination);
            return CopyOk;
        }
    }
}

} // namespace

bool RunDistFilePass(HWND owner, DistPassMode mode) {
    for (int index = 0; DistFileList[index].Name; ++index) {
        const char* name = DistFileList[index].Name;
        char source[PathCapacity];
        FormatText(source, sizeof source, "%s%s", SourceDir, name);
        if (!FileExists(source)) {
            ShowMessageId(owner, 1013, MB_ICONERROR, name);
            return false;
        }
        if (!HasSetupTime()) {
            ShowMessageId(owner, 1023, MB_ICONERROR, name);
            return false;
        }
        if (mode == DistPassMode::Sizing) {
            ProgressTotalKB += SzddExpandedSize(source, FoundFile.nFileSizeLow);
            continue;
        }
        DrainQueue();
        SetCursor(ActiveCursor);
        if (!CopyDistFile(source, index)) return false;
        if (CancelRequested) return false;
    }
    return true;
}

bool CopyDistFile(const char* source, int index) {
    char name[NameCapacity];
    CopyText(name, sizeof name, DistFileList[index].Name);
    if (DistFileList[index].Replacement && name[0])
        name[lstrlenA(name) - 1] = DistFileList[index].Replacement;
    SetDlgItemTextA(ProgressDialog, IDC_PROGRESS_FILE, name);
    char destination[NameCapacity];
    FormatText(destination, sizeof destination, "%s%s", InstallDir, name);
    return ReportCopyError(CopyFileData(source, destination), source, destination);
}

int CopyFileData(const char* source, const char* destination) {
    ClassicFile in(_lopen(source, OF_READ));
    if (!in.IsOpen()) return CopyOpenFailed;
    CopyBuffer buffer;
    if (!buffer.Bytes()) return CopyOpenFailed;
    ClassicFile out(_lcreat(destination, 0));
    if (!out.IsOpen()) return CopyCreateFailed;
    return CopyBlocks(in.Get(), out.Get(), buffer.Bytes());
}

bool ReportCopyError(int code, const char* source, const char* destination) {
    switch (code) {
    case CopyOpenFailed:
        ShowMessageId(ProgressDialog, CopyOpenFailed, MB_ICONERROR, source);
        return false;
    case CopyCreateFailed:
    case CopyWriteFailed:
        ShowMessageId(ProgressDialog, code, MB_ICONERROR, destination);
        return false;
    default:
        return true;
    }
}

bool HasSetupTime() {
    return FoundFile.ftLastWriteTime.dwLowDateTime == SetupFileTime.dwLowDateTime &&
           FoundFile.ftLastWriteTime.dwHighDateTime == SetupFileTime.dwHighDateTime;
}

uint32_t SzddExpandedSize(const char* path, uint32_t fallback) {
    ClassicFile file(_lopen(path, OF_READ));
    if (!file.IsOpen()) return fallback;
    uint8_t header[SzddHeaderSize];
    const UINT got = _lread(file.Get(), header, sizeof header);
    if (got == static_cast<UINT>(HFILE_ERROR)) return fallback;
    return SzddSizeFromHeader(header, got, fallback);
}

void CopyFileTime(HFILE source, HFILE destination) {
    FILETIME created, accessed, written;
    if (!GetFileTime(AsHandle(source), &created, &accessed, &written)) return;
    SetFileTime(AsHandle(destination), &written, &written, &written);
}
