// The distribution text files: the fixed list DistFileList, the pass over it that verifies and
// sizes them (folder acceptance) or verifies and copies them into the install folder (progress
// phase), and the small file operations the pass is made of.
//
// The block and meter arithmetic of the copy and the reading of an SZDD header are portable
// functions, so that they are checked natively as well as through the real copy.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CopyBufferSize = 15360;      // bytes per read and write of a file copy
constexpr uint32_t MeterUnitBytes = 10240;      // bytes per meter unit
constexpr size_t SzddHeaderSize = 14;           // signature words, mode, last character, size
constexpr uint32_t SzddSignature1 = 0x44445A53; // "SZDD"
constexpr uint32_t SzddSignature2 = 0x3327F088;

// Copy failure codes; each is also the id of the message that reports it.
constexpr int CopyOk = 0;
constexpr int CopyOpenFailed = 1017;   // source not opened or read, or no copy buffer
constexpr int CopyCreateFailed = 1018; // destination not created
constexpr int CopyWriteFailed = 1019;  // a write wrote fewer bytes than asked

// One listed file: its name in the distribution folder, and a replacement for the last
// character of the name it gets in the install folder (0 = none).
struct DistFileEntry {
    const char* Name;
    char Replacement;
};

// The seven listed files, ended by an entry without a name. mkdist lays out the same list.
inline constexpr DistFileEntry DistFileList[] = {
    {"README.TXT", 0},   {"CORVEX.TXT", 0},  {"LICENSE.TXT", 0}, {"VENDOR.TXT", 0},
    {"WHATSNEW.TXT", 0}, {"FILE_ID.DIZ", 0}, {"ORDER.TXT", 0},   {nullptr, 0},
};

// Counts one copied block of n bytes into copied (unsigned 32-bit, wrapping). When the copy
// has moved on by at least one meter unit since meterAtUpdate, records the new update point
// and returns true with the meter position (copied / 10240) in position.
inline bool CountCopiedBlock(uint32_t& copied, uint32_t& meterAtUpdate, uint32_t n,
                             uint32_t& position) {
    copied += n;
    if (copied < meterAtUpdate + MeterUnitBytes) return false;
    meterAtUpdate = copied;
    position = copied / MeterUnitBytes;
    return true;
}

// The expanded size recorded in an SZDD header when the got bytes at header are a whole header
// with both signature words, else fallback.
inline uint32_t SzddSizeFromHeader(const uint8_t* header, size_t got, uint32_t fallback) {
    if (got != SzddHeaderSize) return fallback;
    auto word = [header](size_t at) {
        return static_cast<uint32_t>(header[at]) | static_cast<uint32_t>(header[at + 1]) << 8 |
               static_cast<uint32_t>(header[at + 2]) << 16 |
               static_cast<uint32_t>(header[at + 3]) << 24;
    };
    if (word(0) != SzddSignature1 || word(4) != SzddSignature2) return fallback;
    return word(10);
}

#ifdef _WIN32
#include <windows.h>

// CopiedBytes at the last meter move of the copy; only grows.
extern uint32_t MeterBytesAtUpdate;

enum class DistPassMode {
    Sizing, // verify and add the sizes to ProgressTotalKB
    Copy    // verify and copy into InstallDir under the progress dialog
};

// Runs the pass over DistFileList. True when every file passed (and, when copying, was copied
// and the user did not cancel); false after a message, or on Cancel without one.
bool RunDistFilePass(HWND owner, DistPassMode mode);

// Copies the listed file index from source (a full path) into InstallDir. False after an error
// message.
bool CopyDistFile(const char* source, int index);

// Copies source to destination in CopyBufferSize blocks, moving the meter and honouring Cancel
// after each block. Returns a copy failure code.
int CopyFileData(const char* source, const char* destination);

// Shows the message of a copy failure code, owned by the progress dialog. True for CopyOk.
bool ReportCopyError(int code, const char* source, const char* destination);

// True when FoundFile's last-write time equals SetupFileTime to the 100 ns unit.
bool HasSetupTime();

// The expanded size from the SZDD header of the file at path, else fallback.
uint32_t SzddExpandedSize(const char* path, uint32_t fallback);

// Gives destination all three times set to source's last-write time; nothing when the
// source's times cannot be read.
void CopyFileTime(HFILE source, HFILE destination);
#endif
