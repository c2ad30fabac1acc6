// Decoder throughput against zlib's inflate and libdeflate on the same raw deflate streams.
// The inputs are generated from a printed seed (text-like, random and mixed data, compressed by
// zlib at levels 1, 6 and 9); each decoder runs each stream several times and the best time is
// reported as MB/s of output, with the ratio of our speed to each peer's.
//
// inflate_bench [seed] [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "tests/fixtures/inflate_double.h"
#include "tests/fixtures/zip_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double BestSeconds(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

bool ZlibInflate(const Bytes& in, Bytes& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

Bytes Mixed(size_t size, uint32_t seed) {
    // Alternating text and random runs, like an archive of programs and documents.
    Bytes out;
    uint32_t part = 0;
    while (out.size() < size) {
        Bytes piece =
            (part % 3 == 2) ? RandomBytes(20000, seed + part) : TextLikeBytes(50000, seed + part);
        out.insert(out.end(), piece.begin(), piece.end());
        ++part;
    }
    out.resize(size);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t seed = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : 20261218;
    size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 16;
    size_t size = megabytes << 20;
    const int runs = 5;
    std::printf("inflate_bench: seed %u, %zu MB of text and of mixed data, %zu MB of random "
                "data, best of %d runs\n",
                seed, megabytes, megabytes / 4, runs);
    std::printf("%-8s %5s %10s %10s %9s %9s %11s %8s %8s\n", "input", "level", "packed", "output",
                "ours MB/s", "zlib MB/s", "libdef MB/s", "vs zlib", "vs libdef");

    struct Input {
        const char* name;
        Bytes data;
    } inputs[] = {
        {"text", TextLikeBytes(size, seed)},
        {"random", RandomBytes(size / 4, seed + 1)},
        {"mixed", Mixed(size, seed + 2)},
    };
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
    bool allOk = true;
    for (const Input& in : inputs) {
        for (int level : {1, 6, 9}) {
            Bytes stream = DeflateRaw(in.data, level);
            Bytes out(in.data.size());
            double mb = in.data.size() / 1e6;

            int result = -1;
            double ours = BestSeconds(runs, [&] { result = DecodeWithDouble(stream); });
            bool oursOk = result == 0 && Double.output == in.data;

            bool zOk = false;
            double zs = BestSeconds(runs, [&] { zOk = ZlibInflate(stream, out); });
            zOk = zOk && out == in.data;

            size_t actual = 0;
            libdeflate_result lr = LIBDEFLATE_BAD_DATA;
            double ls = BestSeconds(runs, [&] {
                lr = libdeflate_deflate_decompress(ld, stream.data(), stream.size(), out.data(),
                                                   out.size(), &actual);
            });
            bool lOk = lr == LIBDEFLATE_SUCCESS && actual == in.data.size() && out == in.data;

            allOk = allOk && oursOk && zOk && lOk;
            std::printf("%-8s %5d %10zu %10zu %9.1f %9.1f %11.1f %8.2f %8.2f%s\n", in.name, level,
                        stream.size(), in.data.size(), mb / ours, mb / zs, mb / ls, zs / ours,
                        ls / ours, (oursOk && zOk && lOk) ? "" : "  MISMATCH");
        }
    }
    libdeflate_free_decompressor(ld);
    return allOk ? 0 : 1;
}
