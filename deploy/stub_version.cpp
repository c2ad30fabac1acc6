// The raw-image search for the stub's fixed file-version block, and version equality.
//
// The setup's own stub image is a resource, not a loaded module, so its version block is found
// by scanning the bytes for the block's signature. A chance occurrence of the signature bytes
// elsewhere in the image is told apart by its version parts: real ones are small.
#include "deploy/stub_version.h"

#include <cstring>

namespace {

uint32_t Word32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

unsigned Word16(const unsigned char* p) {
    return p[0] | static_cast<unsigned>(p[1]) << 8;
}

bool PlausibleVersions(const unsigned char* block, unsigned maxPart) {
    for (int i = 0; i < 8; ++i)
        if (Word16(block + 8 + 2 * i) > maxPart) return false;
    return true;
}

} // namespace

bool FindFixedFileInfo(const unsigned char* image, uint32_t size, unsigned maxPart,
                       FixedFileInfo* found) {
    if (size < FixedFileInfoSize) return false;
    for (uint32_t p = 0; p <= size - FixedFileInfoSize; ++p) {
        if (image[p] != 0xBD) continue;
        if (Word32(image + p) != FixedFileInfoSignature) continue;
        if (!PlausibleVersions(image + p, maxPart)) continue;
        uint32_t words[FixedFileInfoSize / 4];
        for (size_t i = 0; i < FixedFileInfoSize / 4; ++i) words[i] = Word32(image + p + 4 * i);
        std::memcpy(found, words, sizeof words);
        return true;
    }
    return false;
}

bool SameVersion(FileVersion a, FileVersion b) {
    return a.Ms == b.Ms && a.Ls == b.Ls;
}
