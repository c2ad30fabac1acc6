// The record walk: opens the archive, reads its records one after another in file order from
// ArchiveOffset, hands every wanted local entry to the entry output and steps over the rest,
// steps over the central directory, and stops at the end record. An unrecognised signature
// makes the walk search forward, a byte at a time, for the next known record.
#include "unzip/extract_state.h"

#include "common/bounded_text.h"
#include "common/path_text.h"
#include "unzip/little_endian.h"

namespace {

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t CentralFixedSize = 42;
constexpr uint32_t EndFixedSize = 18;
constexpr uint32_t DescriptorSkip = 16;
constexpr int SeekStart = 0;
constexpr int SeekCurrent = 1;
constexpr uint32_t LargestSkip = 0x7FFFFFFF; // a relative move is a signed 32-bit distance

// Offsets inside LocalHeader (the record's offsets less its 4-byte signature).
constexpr int LocalFlags = 6 - 4;
constexpr int LocalCompressed = 18 - 4;
constexpr int LocalUncompressed = 22 - 4;
constexpr int LocalNameLength = 26 - 4;
constexpr int LocalExtraLength = 28 - 4;

bool IsKnownSignature(uint32_t value) {
    return value == LocalSignature || value == CentralSignature || value == EndSignature;
}

// Forward moves over extra fields, comments and skipped data are not checked: a move past the
// end of the file shows up as a short read at the next signature.
void SkipForward(uint32_t distance) {
    if (distance != 0)
        Host->SeekFile(State.ArchiveFile, static_cast<int32_t>(distance), SeekCurrent);
}

bool MoveBack(int32_t distance) {
    return Host->SeekFile(State.ArchiveFile, -distance, SeekCurrent) != -1;
}

// Reads a stored name of length bytes into EntryName. A name that EntryName cannot hold ends
// the run with message 1030, naming what fits of it.
void ReadEntryName(uint32_t length) {
    if (length >= NameCapacity) {
        ReadExact(State.EntryName, NameCapacity - 1);
        TruncateText(State.EntryName, NameCapacity);
        FailWithMessage(MsgCannotCreate, State.EntryName);
    }
    ReadExact(State.EntryName, length);
}

// Skips a central record's name without keeping it when EntryName cannot hold it: the name is
// not used, so a long one is no reason to stop.
void SkipCentralName(uint32_t length) {
    if (length >= NameCapacity) {
        SkipForward(length);
        return;
    }
    ReadExact(State.EntryName, length);
}

// Decides whether the current entry is skipped, in the order of the rules.
bool SkipEntry() {
    // A folder entry (name ending in a separator; a trail byte 0x5C is not one) is never
    // created; an empty name has nothing to create either.
    if (State.EntryName[0] == '\0') return true;
    if (EndsWithSeparator(State.EntryName, Separators::BackslashOrSlash)) return true;
    if (Read32(State.LocalHeader + LocalUncompressed) == 0 && State.Options->SkipEmpty != 0)
        return true;
    if (State.TestOnly) return false;
    if (!MatchNameFilter()) return true;
    return State.Options->KeepPaths != 0 && LeadsOutside(State.EntryName);
}

// A streaming entry (bit 3, zero sizes in the local header) has its real length only in the
// descriptor after its data. Only an empty one, whose descriptor follows at once with zero CRC
// and sizes, can be read correctly from the local header; any other is refused rather than
// written as an empty file.
void RefuseStreamedData() {
    uint8_t next[DescriptorSkip + 1];
    ReadExact(next, DescriptorSkip);
    uint32_t first = Read32(next);
    const uint8_t* fields = first == 0x08074B50 ? next + 4 : next;
    bool empty = Read32(fields) == 0 && Read32(fields + 4) == 0 && Read32(fields + 8) == 0;
    if (!empty) FailWithMessage(MsgBadHeader);
    MoveBack(static_cast<int32_t>(DescriptorSkip));
}

void ExtractEntry() {
    if (State.Encrypted) {
        // The 12-byte encryption header must fit inside the entry's data.
        if (State.CompressedLeft < EncryptionHeaderSize) FailWithMessage(MsgBadHeader);
        if (!ReadEncryptionHeader()) {
            ShowEngineError(State.ActivePassword != nullptr ? "INCORRECT PASSWORD" : "NO PASSWORD");
            AbortExtraction(ResultError);
        }
    } else if (State.HasDescriptor && State.CompressedLeft == 0) {
        RefuseStreamedData();
    }
    WriteEntryData();
    if (State.HasDescriptor) SkipForward(DescriptorSkip);
}

} // namespace

void OpenArchive() {
    State.ArchiveFile =
        State.ArchiveNameCut ? HostNoFile : Host->OpenArchiveFile(State.ArchiveName);
    if (State.ArchiveFile == HostNoFile) {
        char oemName[NameCapacity];
        CopyText(oemName, sizeof oemName, State.ArchiveName);
        Host->AnsiToOemText(oemName);
        FailWithMessage(MsgCannotOpen, oemName);
    }
    // The result is not examined: a position that cannot be set shows up at the first read.
    Host->SeekFile(State.ArchiveFile, State.Options->ArchiveOffset, SeekStart);
}

void ScanArchive() {
    for (;;) {
        uint8_t signature[5];
        ReadExact(signature, 4);
        uint32_t value = Read32(signature);
        if (value == LocalSignature) {
            ProcessLocalEntry();
        } else if (value == CentralSignature) {
            SkipCentralRecord();
        } else if (value == EndSignature) {
            ReadEndRecord();
            return;
        } else if (!Resynchronize()) {
            FailWithMessage(MsgBadHeader);
        }
    }
}

void ProcessLocalEntry() {
    uint8_t header[LocalHeaderSize + 1];
    ReadExact(header, LocalHeaderSize);
    for (uint32_t i = 0; i < LocalHeaderSize; ++i) State.LocalHeader[i] = header[i];
    uint16_t flags = Read16(State.LocalHeader + LocalFlags);
    State.HasDescriptor = (flags & 8) != 0;
    State.Encrypted = (flags & 1) != 0;
    State.CompressedLeft = Read32(State.LocalHeader + LocalCompressed);
    ReadEntryName(Read16(State.LocalHeader + LocalNameLength));
    SkipForward(Read16(State.LocalHeader + LocalExtraLength));

    bool skipped = SkipEntry();
    if (!skipped && !State.TestOnly && !BuildOutputPath())
        FailWithMessage(MsgCannotCreate, State.EntryName);
    if (!skipped) {
        ExtractEntry();
        return;
    }
    // A size of 2^31 or more would be a backward move: such a record cannot be stepped over
    // without the walk returning to records it has read already.
    uint32_t size = Read32(State.LocalHeader + LocalCompressed);
    if (size > LargestSkip) FailWithMessage(MsgBadHeader);
    SkipForward(size);
    if (State.HasDescriptor) SkipForward(DescriptorSkip);
}

void SkipCentralRecord() {
    uint8_t fixed[CentralFixedSize + 1];
    ReadExact(fixed, CentralFixedSize);
    SkipCentralName(Read16(fixed + (28 - 4)));
    SkipForward(Read16(fixed + (30 - 4)));
    SkipForward(Read16(fixed + (32 - 4)));
}

void ReadEndRecord() {
    uint8_t fixed[EndFixedSize + 1];
    ReadExact(fixed, EndFixedSize);
    SkipForward(Read16(fixed + (20 - 4)));
}

bool Resynchronize() {
    // After a descriptor skip the unrecognised value may be the last 4 bytes of a descriptor
    // written without its signature, so the search starts 16 bytes earlier.
    if (State.HasDescriptor && !MoveBack(17)) return false;
    for (;;) {
        if (!MoveBack(3)) return false;
        uint8_t window[4];
        if (Host->ReadBytes(State.ArchiveFile, window, 4) != 4) return false;
        if (IsKnownSignature(Read32(window))) break;
    }
    return MoveBack(4);
}
