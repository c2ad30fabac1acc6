// The recording, fault-injecting host of the engine tests; see engine_test_host.h.
#include "tests/unit/engine_test_host.h"

namespace {

// Stands between the engine and PlatformHost: most calls are forwarded, while counts, texts and
// figures go into the TestHost that Current points at, which can also make a call fail before it
// reaches the platform. ScopedTestHost sets Current and swaps the global Host to the table of
// these functions, and its destructor restores the earlier table. The functions use Current
// unchecked, so they may run only inside such a scope, and scopes must not overlap because the end
// of one leaves Current null.
TestHost* Current = nullptr;

// Counts the call even when no failure is set, so a plain run yields the totals a failure walk
// needs. With failKind Write and failAt 3, writes 1 and 2 pass, the third fails and the fourth
// passes again.
bool ShouldFail(HostCall kind) {
    int n = ++Current->calls[static_cast<int>(kind)];
    if (Current->failAt != 0 && Current->failKind == kind && n == Current->failAt) {
        Current->failed = true;
        return true;
    }
    return false;
}

HostFile OpenArchiveFile(const char* path) {
    if (ShouldFail(HostCall::Open)) return HostNoFile;
    HostFile file = PlatformHost.OpenArchiveFile(path);
    // Only a real handle counts, since a failed open leaves nothing to close.
    if (file != HostNoFile) ++Current->openFiles;
    return file;
}

int32_t ReadBytes(HostFile file, void* buffer, uint32_t count) {
    if (ShouldFail(HostCall::Read)) return -1;
    // ShouldFail has already counted this read, so with a readLimit of 5 the sixth read is the
    // first refused.
    if (Current->calls[static_cast<int>(HostCall::Read)] > Current->readLimit) {
        Current->readLimitHit = true;
        return -1;
    }
    return PlatformHost.ReadBytes(file, buffer, count);
}

int32_t SeekFile(HostFile file, int32_t distance, int origin) {
    return PlatformHost.SeekFile(file, distance, origin);
}

void CloseFile(HostFile file) {
    --Current->openFiles;
    PlatformHost.CloseFile(file);
}

HostFile CreateOutput(const char* path) {
    if (ShouldFail(HostCall::Create)) return HostNoFile;
    HostFile file = PlatformHost.CreateOutput(path);
    if (file != HostNoFile) {
        ++Current->openFiles;
        Current->created.push_back(path);
    }
    return file;
}

int32_t WriteBytes(HostFile file, const void* data, uint32_t count) {
    if (ShouldFail(HostCall::Write)) return -1;
    return PlatformHost.WriteBytes(file, data, count);
}

bool SetDosTime(HostFile file, uint16_t dosDate, uint16_t dosTime) {
    if (Current->failDosTime) return false;
    return PlatformHost.SetDosTime(file, dosDate, dosTime);
}

bool DeleteOutput(const char* path) {
    // Noted before the attempt, so a path is listed even if its deletion fails; created lists
    // successes only.
    Current->deleted.push_back(path);
    return PlatformHost.DeleteOutput(path);
}

bool AllocateBlock(uint32_t size, HostMemory* block) {
    if (ShouldFail(HostCall::Allocate)) {
        // With Handle null, a later FreeBlock on this block leaves heldBlocks unchanged.
        block->Handle = nullptr;
        block->Data = nullptr;
        return false;
    }
    bool ok = PlatformHost.AllocateBlock(size, block);
    if (ok) ++Current->heldBlocks;
    return ok;
}

void FreeBlock(HostMemory* block) {
    if (block->Handle != nullptr) --Current->heldBlocks;
    PlatformHost.FreeBlock(block);
}

void OemToAnsiText(char* text) {
    PlatformHost.OemToAnsiText(text);
}
void AnsiToOemText(char* text) {
    PlatformHost.AnsiToOemText(text);
}

void ShowErrorBox(HostWindow owner, const char* text) {
    Current->boxes.push_back({owner, text});
    if (Current->forwardBoxes) PlatformHost.ShowErrorBox(owner, text);
}

void SendSetFile(HostWindow, const char* name) {
    Current->setFiles.push_back(name);
}

intptr_t SendProgress(HostWindow, uint16_t units) {
    Current->progress.push_back(units);
    return Current->onProgress ? Current->onProgress(units) : 0;
}

int DrainMessages() {
    return Current->onDrain ? Current->onDrain() : 0;
}

const char* LoadText(int id) {
    Current->loadedIds.push_back(id);
    return PlatformHost.LoadText(id);
}

bool SameTextIgnoringCase(const char* a, const char* b) {
    return PlatformHost.SameTextIgnoringCase(a, b);
}

// The entries are matched to EngineHost's fields by position. Functions of the same signature,
// such as OemToAnsiText and AnsiToOemText, could be swapped without a compile error.
const EngineHost TestHostTable = {
    OpenArchiveFile, ReadBytes,     SeekFile,
    CloseFile,       CreateOutput,  WriteBytes,
    SetDosTime,      DeleteOutput,  AllocateBlock,
    FreeBlock,       OemToAnsiText, AnsiToOemText,
    ShowErrorBox,    SendSetFile,   SendProgress,
    DrainMessages,   LoadText,      SameTextIgnoringCase,
};

} // namespace

ScopedTestHost::ScopedTestHost(TestHost& host) : previous_(Host) {
    // Current is set before the table goes live and cleared after it is withdrawn, so Host never
    // leads here with a null Current.
    Current = &host;
    Host = &TestHostTable;
}

ScopedTestHost::~ScopedTestHost() {
    Host = previous_;
    Current = nullptr;
}
