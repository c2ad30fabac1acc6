// PNG file layout: signature, IHDR, one IDAT holding a zlib stream of stored deflate blocks,
// IEND. Each chunk ends with the CRC-32 of its type and data; the zlib stream ends with the
// Adler-32 of the raw scanlines.
#include "tests/robot/png_writer.h"

#include <cstdio>
#include <vector>

namespace robot {
namespace {

// Builds a complete PNG in memory, then writes it with one fwrite. WritePng lays the pixels out as
// scanlines, wraps them in a zlib stream and hands that to PutChunk, which frames it and adds the
// checksum from Crc32. The helpers only append, so the order of calls is the byte order of the
// file. The CRC table is filled on first use and kept.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& file, const char type[4], const std::vector<uint8_t>& data) {
    // The length counts the data alone, while the CRC also covers the type: IHDR stores 13 but
    // checksums 17 bytes.
    PutBig32(file, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    PutBig32(file, Crc32(body.data(), body.size()));
}

} // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* rgb) {
    if (width <= 0 || height <= 0 || rgb == nullptr) return false;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter type None
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = rgb[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(pixel >> 16));
            raw.push_back(static_cast<uint8_t>(pixel >> 8));
            raw.push_back(static_cast<uint8_t>(pixel));
        }
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    size_t offset = 0;
    do {
        // A stored block's length field has 16 bits, hence the split: 100 x 300 pixels give 90300
        // raw bytes, so one block of 65535 and a last one of 24765.
        size_t size = raw.size() - offset < 65535 ? raw.size() - offset : 65535;
        bool last = offset + size == raw.size();
        zlib.push_back(last ? 1 : 0); // BFINAL, BTYPE 00
        zlib.push_back(static_cast<uint8_t>(size));
        zlib.push_back(static_cast<uint8_t>(size >> 8));
        // The length follows again as its one's complement: size 4 is written 04 00 FB FF.
        zlib.push_back(static_cast<uint8_t>(~size));
        zlib.push_back(static_cast<uint8_t>(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + offset, raw.begin() + offset + size);
        offset += size;
    } while (offset < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at each step keeps both sums below 65521, so they fit the two 16-bit halves. A
        // single red pixel (raw 0, 255, 0, 0) ends with a = 256, b = 769, stored as 03 01 01 00.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(zlib, (b << 16) | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", zlib);
    PutChunk(file, "IEND", {});

    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts; it runs first so
    // that the file is closed even after a short write.
    return std::fclose(out) == 0 && ok;
}

} // namespace robot
