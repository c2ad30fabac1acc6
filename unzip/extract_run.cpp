// The extraction run: ExtractArchive sets up the one global State, allocates the window and the
// two data buffers through the host, runs the scan, and releases everything in one cleanup,
// after completion, failure and cancel alike. Also the progress and cancel reporting to the
// progress window, and the active password.
#include "unzip/extract_state.h"

#include "common/bounded_text.h"
#include "product_settings.h"

#include <cstring>

namespace {

// At program start no file is open and the password in force is the build's setting.
constexpr ExtractState InitialState() {
    ExtractState state{};
    state.ActivePassword = CX_ARCHIVE_PASSWORD_PRESENT ? ArchivePassword : nullptr;
    return state;
}

} // namespace

constinit ExtractState State = InitialState();

namespace {

const char DefaultExtension[] = ".ZIP";

// Releases every resource of the run that is still held; the single cleanup. Run from the
// destructor of a guard so that it happens exactly once whichever way the run ends.
void ReleaseRun() {
    if (State.ArchiveFile != HostNoFile) {
        Host->CloseFile(State.ArchiveFile);
        State.ArchiveFile = HostNoFile;
    }
    if (State.OutputFile != HostNoFile) {
        // An entry was being written when the run ended: its partial file goes. Completed
        // entries are closed already and stay.
        Host->CloseFile(State.OutputFile);
        State.OutputFile = HostNoFile;
        Host->DeleteOutput(State.CreatedPath);
    }
    // Decoding tables need nothing here: the decoder's owners release them as the abort
    // unwinds through it.
    Host->FreeBlock(&State.WindowBlock);
    Host->FreeBlock(&State.InBlock);
    Host->FreeBlock(&State.OutBlock);
    State.InflateWindow = nullptr;
    State.InBuf = nullptr;
    State.OutBuf = nullptr;
    State.InPtr = nullptr;
    State.OutPtr = nullptr;
    State.InCount = 0;
    State.OutCount = 0;
}

struct RunGuard {
    RunGuard() = default;
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard() {
        ReleaseRun();
        State.Busy = 0;
    }
};

void SetArchiveName(const char* path) {
    if (path == nullptr) path = "";
    State.ArchiveNameCut = !CopyText(State.ArchiveName, NameCapacity, path);
    // '.' is never the trail byte of a double-byte character, so a plain search is exact.
    if (std::strchr(State.ArchiveName, '.') == nullptr)
        State.ArchiveNameCut |= !AppendText(State.ArchiveName, NameCapacity, DefaultExtension);
}

void AllocateBuffers() {
    bool ok = Host->AllocateBlock(WindowAllocSize, &State.WindowBlock) &&
              Host->AllocateBlock(IoBufferSize, &State.InBlock) &&
              Host->AllocateBlock(IoBufferSize, &State.OutBlock);
    if (!ok) FailWithMessage(MsgNoMemory);
    State.InflateWindow = static_cast<uint8_t*>(State.WindowBlock.Data);
    State.InBuf = static_cast<uint8_t*>(State.InBlock.Data);
    State.OutBuf = static_cast<uint8_t*>(State.OutBlock.Data);
    State.InPtr = State.InBuf;
    State.OutPtr = State.OutBuf;
}

// A private copy of the caller's password, which stays in force after the run.
void TakePassword(const char* password) {
    if (password == nullptr) password = "";
    size_t length = std::strlen(password);
    HostMemory copy = {};
    if (length >= UINT32_MAX || !Host->AllocateBlock(static_cast<uint32_t>(length + 1), &copy))
        FailWithMessage(MsgNoMemory);
    std::memcpy(copy.Data, password, length + 1);
    Host->FreeBlock(&State.PasswordBlock);
    State.PasswordBlock = copy;
    State.ActivePassword = static_cast<const char*>(copy.Data);
}

void RunExtraction() {
    if (State.Options->UsePassword != 0) TakePassword(State.Options->Password);
    OpenArchive();
    ScanArchive();
    Host->CloseFile(State.ArchiveFile);
    State.ArchiveFile = HostNoFile;
}

} // namespace

int ExtractArchive(ExtractOptions* options) {
    if (State.Busy) return 0;
    State.Busy = 1;
    State.Options = options;
    State.ArchiveFile = HostNoFile;
    State.OutputFile = HostNoFile;
    State.TestOnly = options->OutputDir == nullptr;
    SetArchiveName(options->ArchivePath);
    State.BytesRead = 0;
    State.LastReported = 0;
    State.HasDescriptor = 0;
    State.Encrypted = 0;
    RunGuard guard;
    try {
        AllocateBuffers();
        RunExtraction();
    } catch (const ExtractionAborted& abort) {
        options->Result = abort.Code;
    }
    return 1;
}

void ResetActivePassword() {
    Host->FreeBlock(&State.PasswordBlock);
    State.ActivePassword = ArchivePasswordPresent ? ArchivePassword : nullptr;
}

void ReportProgress(int force, uint32_t n) {
    State.BytesRead += n;
    if (force == 0 && State.BytesRead < State.LastReported + ProgressUnit) return;
    auto units = static_cast<uint16_t>(State.BytesRead / ProgressUnit);
    if (Host->SendProgress(State.Options->ProgressWindow, units) != 0)
        AbortExtraction(ResultCancelled);
    if (Host->DrainMessages() != 0) AbortExtraction(ResultCancelled);
    State.LastReported = State.BytesRead;
}

void ReportEntryName() {
    char name[NameCapacity];
    CopyText(name, sizeof name, BaseName(State.EntryName));
    Host->SendSetFile(State.Options->ProgressWindow, name);
    ReportProgress(1, 0);
}
