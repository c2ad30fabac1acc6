// DecodeDeflateStream over arbitrary bytes through the memory stand-in for the engine. Besides
// the sanitizers' checks: the decoder ends with one of its four results, asks for at most a few
// bytes beyond the end of the data, leaves no table allocated, writes OutBuf only in full
// blocks, releases its tables when the run is abandoned part-way, and, where zlib is linked,
// decodes every stream that zlib's raw inflate accepts to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/fixtures/inflate_double.h"
#include "unzip/extract_state.h"

#ifdef CX_FUZZ_WITH_ZLIB
#include <zlib.h>

namespace {

// zlib's view of the stream: true with its output when it reached the end of the last block.
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    int rc;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (out.size() > (size_t{64} << 20)) break;
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        InstallCountingAllocator();
        return true;
    }();
    (void)once;
    std::vector<uint8_t> input(data, data + size);
    int r = DecodeWithDouble(input);
    FUZZ_CHECK(r >= 0 && r <= 3);
    FUZZ_CHECK(Double.liveTables == 0);
    FUZZ_CHECK(Double.endCalls <= 8);
    for (uint32_t n : Double.flushSizes) FUZZ_CHECK(n == IoBlockSize);
    const std::vector<uint8_t> produced = Double.output;
    // The same stream abandoned from inside NextInputByte part-way (as the engine's non-local
    // exit does): whatever tables the decoder held are released by the unwinding.
    if (size > 1 && Double.inputPos > 1) {
        Double.throwOnInputByte = static_cast<long>((data[size - 1] * Double.inputPos) / 256);
        try {
            DecodeWithDouble(input);
        } catch (const DoubleAbort&) {
        }
        Double.throwOnInputByte = -1;
        FUZZ_CHECK(Double.liveTables == 0);
    }
#ifdef CX_FUZZ_WITH_ZLIB
    std::vector<uint8_t> expect;
    if (ZlibInflate(data, size, expect)) {
        // zlib refuses distances that reach before the start of the stream, so every stream it
        // accepts must decode here too, to the same bytes.
        FUZZ_CHECK(r == 0);
        FUZZ_CHECK(expect == produced);
    }
#endif
    return 0;
}
