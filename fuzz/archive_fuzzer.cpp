// A whole test-only extraction run (ExtractArchive with no output folder and CRC checks on)
// over arbitrary archive bytes, plain and encrypted, through a memory host: no file, window or
// message box is involved. The first input byte chooses the password: bit 0 set uses the
// caller's password "fuzz", otherwise the built-in setting. Besides the sanitizers' checks: the
// run ends (libFuzzer's time-out catches a loop), reports 0 or ResultError, and leaves no
// decoding table and no host block allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "inflate/decode_table.h"
#include "unzip/extract_state.h"

namespace {

const uint8_t* archive; // the current input's archive bytes
int64_t archiveSize;    // their number
int64_t archivePos;     // the host file position
long liveTables;        // decoding tables not yet released
long liveBlocks;        // host blocks not yet released

HostFile Open(const char*) {
    archivePos = 0;
    return 3;
}

int32_t Read(HostFile, void* buffer, uint32_t count) {
    int64_t n = archivePos < archiveSize ? archiveSize - archivePos : 0;
    if (n > count) n = count;
    if (n > 0) std::memcpy(buffer, archive + archivePos, static_cast<size_t>(n));
    archivePos += n;
    return static_cast<int32_t>(n);
}

int32_t Seek(HostFile, int32_t distance, int origin) {
    int64_t to = (origin == 0 ? 0 : archivePos) + distance;
    if (to < 0 || to > INT32_MAX) return -1;
    archivePos = to;
    return static_cast<int32_t>(to);
}

void Close(HostFile) {}
HostFile CreateNothing(const char*) {
    FUZZ_CHECK(!"a test-only run creates no file");
    return HostNoFile;
}
int32_t WriteNothing(HostFile, const void*, uint32_t) {
    FUZZ_CHECK(!"a test-only run writes nothing");
    return -1;
}
bool NoTime(HostFile, uint16_t, uint16_t) {
    return false;
}
bool NoDelete(const char*) {
    return false;
}

bool Allocate(uint32_t size, HostMemory* block) {
    void* p = std::calloc(1, size);
    block->Handle = p;
    block->Data = p;
    if (p) ++liveBlocks;
    return p != nullptr;
}

void Release(HostMemory* block) {
    if (block->Handle) --liveBlocks;
    std::free(block->Handle);
    block->Handle = nullptr;
    block->Data = nullptr;
}

void SameText(char*) {}
void NoBox(HostWindow, const char*) {}
void NoName(HostWindow, const char*) {}
intptr_t NoCancel(HostWindow, uint16_t) {
    return 0;
}
int NoMessages() {
    return 0;
}

void* CountAllocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (p) ++liveTables;
    return p;
}

void CountRelease(void* block) {
    if (block) --liveTables;
    std::free(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EngineHost memoryHost = [] {
        EngineHost h = PlatformHost;
        h.OpenArchiveFile = Open;
        h.ReadBytes = Read;
        h.SeekFile = Seek;
        h.CloseFile = Close;
        h.CreateOutput = CreateNothing;
        h.WriteBytes = WriteNothing;
        h.SetDosTime = NoTime;
        h.DeleteOutput = NoDelete;
        h.AllocateBlock = Allocate;
        h.FreeBlock = Release;
        h.OemToAnsiText = SameText;
        h.AnsiToOemText = SameText;
        h.ShowErrorBox = NoBox;
        h.SendSetFile = NoName;
        h.SendProgress = NoCancel;
        h.DrainMessages = NoMessages;
        TableAllocator = {CountAllocate, CountRelease};
        return h;
    }();
    Host = &memoryHost;
    if (size < 1) return 0;
    ResetActivePassword(); // each input starts from the built-in password setting
    archive = data + 1;
    archiveSize = static_cast<int64_t>(size - 1);

    ExtractOptions options{};
    options.CheckCrc = 1;
    options.ArchivePath = "fuzz.zip";
    options.OutputDir = nullptr;
    options.UsePassword = data[0] & 1;
    options.Password = "fuzz";
    FUZZ_CHECK(ExtractArchive(&options) == 1);
    FUZZ_CHECK(options.Result == 0 || options.Result == ResultError);
    FUZZ_CHECK(liveTables == 0);
    FUZZ_CHECK(liveBlocks == (State.PasswordBlock.Handle ? 1 : 0));
    FUZZ_CHECK(!State.Busy);
    return 0;
}
