// Entry output: one selected entry into one file. Creates the file under the output path,
// copies stored data or runs the deflate decoder, folds the output into the CRC and writes it
// in blocks of IoBlockSize bytes, dates and closes the file, and compares the CRC. A test-only
// run decodes and checksums the same way without creating anything.
#include "unzip/extract_state.h"

#include "common/bounded_text.h"
#include "common/path_text.h"
#include "unzip/little_endian.h"

#include <cstring>

namespace {

constexpr int LocalMethod = 8 - 4;
constexpr int LocalTime = 10 - 4;
constexpr int LocalDate = 12 - 4;
constexpr int LocalCrc = 14 - 4;

// Moves stored data from the input buffer to the output buffer as runs of bytes instead of one
// NextInputByte call per byte: the same bytes reach the same blocks, read and written at the
// same points.
void CopyStoredData() {
    for (;;) {
        if (State.InCount == 0 && RefillInput() == 0) return;
        uint32_t room = IoBlockSize - State.OutCount;
        uint32_t n = static_cast<uint32_t>(State.InCount) < room
                         ? static_cast<uint32_t>(State.InCount)
                         : room;
        std::memcpy(State.OutPtr, State.InPtr, n);
        State.InPtr += n;
        State.InCount -= static_cast<int32_t>(n);
        State.OutPtr += n;
        State.OutCount += n;
        if (State.OutCount == IoBlockSize) FlushOutput();
    }
}

void DecodeDeflated() {
#ifdef CX_HAVE_INFLATE
    // A stream that does not decode is never passed off as a complete file: the run stops
    // with its own message and the cleanup deletes the partial output.
    if (DecodeDeflateStream() != 0) FailWithMessage(MsgBadCompressed, State.EntryName);
#else
    // A build without the decoder knows stored entries only.
    FailWithMessage(MsgUnknownMethod);
#endif
}

} // namespace

void WriteEntryData() {
    State.Crc = 0xFFFFFFFF;
    State.InCount = 0;
    State.OutCount = 0;
    State.OutPtr = State.OutBuf;
    uint16_t method = Read16(State.LocalHeader + LocalMethod);
    if (method != 0 && method != 8) FailWithMessage(MsgUnknownMethod);
    if (!State.TestOnly) CreateOutputFile();
    ReportEntryName();
    if (method == 8)
        DecodeDeflated();
    else
        CopyStoredData();
    if (State.OutCount > 0) FlushOutput();
    if (!State.TestOnly) {
        SetOutputFileTime();
        Host->CloseFile(State.OutputFile);
    }
    State.OutputFile = HostNoFile;
    State.Crc = ~State.Crc;
    uint32_t stored = Read32(State.LocalHeader + LocalCrc);
    if (State.Crc != stored && State.Options->CheckCrc == 1)
        FailWithMessage(MsgBadCrc, State.EntryName, static_cast<unsigned long>(State.Crc),
                        static_cast<unsigned long>(stored));
}

void FlushOutput() {
    Crc32Update(State.OutBuf, State.OutCount);
    if (!State.TestOnly)
        CheckWrite(Host->WriteBytes(State.OutputFile, State.OutBuf, State.OutCount));
    State.OutCount = 0;
    State.OutPtr = State.OutBuf;
}

void CheckWrite(int32_t written) {
    if (written == -1 || static_cast<uint32_t>(written) != State.OutCount)
        FailWithMessage(MsgWriteFailed, State.EntryName);
}

void ConvertNamePart(const char* source, char* destination) {
    CopyText(destination, NameCapacity, source);
    // Only the name part comes from the archive in the OEM character set; the folder part is
    // the caller's ANSI text.
    char* separator = FindLastSeparator(destination, Separators::Backslash);
    Host->OemToAnsiText(separator != nullptr ? separator + 1 : destination);
}

void CreateOutputFile() {
    ConvertNamePart(State.EntryName, State.CreatedPath);
    State.OutputFile = Host->CreateOutput(State.CreatedPath);
    if (State.OutputFile == HostNoFile) FailWithMessage(MsgCannotCreate, State.EntryName);
}

void SetOutputFileTime() {
    // A date or time that does not convert leaves the file with the time it was written at.
    (void)Host->SetDosTime(State.OutputFile, Read16(State.LocalHeader + LocalDate),
                           Read16(State.LocalHeader + LocalTime));
}
