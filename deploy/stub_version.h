// Version comparison for the stub DLL step: finding the fixed file-version block in a raw DLL
// image and comparing two file versions. Portable (no platform header), so it is tested
// natively as well as under Wine.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest value any of the eight 16-bit parts of the file and product versions may have for a
// candidate block in a raw image to be taken as the real one.
constexpr unsigned MaxVersionPart = 20;

constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;
constexpr size_t FixedFileInfoSize = 52; // thirteen little-endian 32-bit words

// A file version as two words, most significant first (a.b = MS, c.d = LS).
struct FileVersion {
    uint32_t Ms; // parts a (high half) and b (low half)
    uint32_t Ls; // parts c (high half) and d (low half)
};

// The platform's VS_FIXEDFILEINFO layout, word for word.
struct FixedFileInfo {
    uint32_t Signature;        // FixedFileInfoSignature
    uint32_t StrucVersion;     // structure version
    uint32_t FileVersionMs;    // file version a.b
    uint32_t FileVersionLs;    // file version c.d
    uint32_t ProductVersionMs; // product version a.b
    uint32_t ProductVersionLs; // product version c.d
    uint32_t FileFlagsMask;
    uint32_t FileFlags;
    uint32_t FileOs;
    uint32_t FileType;
    uint32_t FileSubtype;
    uint32_t FileDateMs;
    uint32_t FileDateLs;
};
static_assert(sizeof(FixedFileInfo) == FixedFileInfoSize);

// Searches image (size bytes) for the first occurrence of the signature, in ascending order,
// whose 52 bytes fit in the image and whose eight version parts are all at most maxPart; on
// success copies those 52 bytes into found (read as little-endian words) and returns true.
// An image shorter than 52 bytes, or one without such an occurrence, gives false. Reads
// nothing outside the image.
bool FindFixedFileInfo(const unsigned char* image, uint32_t size, unsigned maxPart,
                       FixedFileInfo* found);

// True when both words of a and b are equal: only equality counts, newer or older differ.
bool SameVersion(FileVersion a, FileVersion b);

// The four 16-bit parts of a version, a.b.c.d, for tracing.
inline unsigned VersionPart(FileVersion v, int index) {
    uint32_t word = index < 2 ? v.Ms : v.Ls;
    return index % 2 == 0 ? word >> 16 : word & 0xFFFF;
}
