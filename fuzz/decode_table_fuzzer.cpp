// BuildDecodeTable over arbitrary lengths, counts, plain-symbol counts, extra-bit counts and
// first-level widths, optionally failing one allocation; then DecodeSymbol over the remaining
// bytes as bits, checked against a bit-by-bit walk of the canonical code; then the release.
//
// Input: count (2 bytes), simpleCount (2), asked width (1), failing allocation (1; 0x80 and up:
// none), count lengths (byte % 18), count extra-bit counts, then the bits to decode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "inflate/decode_table.h"
#include "tests/fixtures/inflate_double.h"

namespace {

struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t bitPos = 0; // next bit; bits past the end read as 0
    uint32_t Bit(size_t at) const { return at / 8 < size ? (data[at / 8] >> (at % 8)) & 1 : 0; }
    uint32_t Show(uint32_t n) {
        FUZZ_CHECK(n <= 16);
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v |= Bit(bitPos + i) << i;
        return v;
    }
    void Drop(uint32_t n) { bitPos += n; }
};

// The canonical code's symbol at bit position `at`, found bit by bit: the symbol and its
// length, or length 0 when the bits match no code.
struct Walk {
    uint32_t symbol;
    uint32_t length;
};

Walk WalkCode(const std::vector<uint32_t>& lengths, const ByteSource& src, size_t at) {
    uint32_t count[17] = {};
    for (uint32_t l : lengths) ++count[l];
    count[0] = 0;
    // Symbols sorted by length, then number.
    std::vector<uint32_t> sorted;
    for (uint32_t len = 1; len <= 16; ++len)
        for (uint32_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len) sorted.push_back(s);
    uint32_t code = 0, first = 0, index = 0;
    for (uint32_t len = 1; len <= 16; ++len) {
        code |= src.Bit(at + len - 1);
        if (code - first < count[len]) return {sorted[index + (code - first)], len};
        index += count[len];
        first = (first + count[len]) << 1;
        code <<= 1;
    }
    return {0, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        InstallCountingAllocator();
        return true;
    }();
    (void)once;
    if (size < 6) return 0;
    uint32_t count = (data[0] | data[1] << 8) % 301;
    uint32_t simpleCount = (data[2] | data[3] << 8) % 301;
    uint32_t asked = data[4] % 20;
    Double.failAllocation = data[5] < 0x80 ? data[5] : -1;
    Double.allocations = 0;
    size_t pos = 6;
    if (size < pos + 2 * size_t{count}) return 0;
    std::vector<uint32_t> lengths(count);
    std::vector<uint16_t> extras(count), bases(count);
    for (uint32_t i = 0; i < count; ++i) {
        lengths[i] = data[pos + i] % 18;
        extras[i] = data[pos + count + i];
        bases[i] = static_cast<uint16_t>(1000 + i);
    }
    pos += 2 * size_t{count};

    DecodeEntry* table = reinterpret_cast<DecodeEntry*>(1);
    uint32_t bits = asked;
    int r = BuildDecodeTable(lengths.data(), count, simpleCount, bases.data(), extras.data(),
                             &table, &bits);
    FUZZ_CHECK(r >= 0 && r <= 3);
    bool tooLong = false, anyCode = false;
    uint32_t codes = 0, longest = 0;
    for (uint32_t l : lengths) {
        tooLong |= l > 16;
        anyCode |= l != 0;
        codes += l != 0;
        longest = l > longest ? l : longest;
    }
    const bool singleOneBitCode = codes == 1 && longest == 1;
    if (r >= 2 || !anyCode || tooLong) {
        FUZZ_CHECK(table == nullptr);
        FUZZ_CHECK(Double.liveTables == 0);
        if (tooLong || count > 288) FUZZ_CHECK(r == 2);
        if (!anyCode && count <= 288) FUZZ_CHECK(r == 0 && bits == 0);
        return 0;
    }
    FUZZ_CHECK(table != nullptr);
    FUZZ_CHECK(bits >= 1 && bits <= 16);

    ByteSource src{data + pos, size - pos};
    for (int n = 0; n < 64 && src.bitPos < src.size * 8; ++n) {
        size_t at = src.bitPos;
        Walk w = WalkCode(lengths, src, at);
        const DecodeEntry* e = DecodeSymbol(table, bits, src);
        if (w.length == 0) {
            // Bits that match no code only occur in an incomplete code.
            FUZZ_CHECK(r == 1 || singleOneBitCode);
            FUZZ_CHECK(e == nullptr);
            break;
        }
        uint32_t s = w.symbol;
        bool invalidExtra = s >= simpleCount && extras[s - simpleCount] > 16;
        if (invalidExtra) {
            FUZZ_CHECK(e == nullptr);
            break;
        }
        FUZZ_CHECK(e != nullptr);
        FUZZ_CHECK(src.bitPos - at == w.length);
        if (s < simpleCount) {
            FUZZ_CHECK(e->Value == s);
            FUZZ_CHECK(e->Action == (s < 256 ? ActionPlain : ActionEndOfBlock));
        } else {
            FUZZ_CHECK(e->Value == bases[s - simpleCount]);
            FUZZ_CHECK(e->Action == extras[s - simpleCount]);
        }
    }
    FreeDecodeTable(table);
    FUZZ_CHECK(Double.liveTables == 0);
    return 0;
}
