// Writes the seeded archive that scripts/bench.sh extracts with cxunzip and with bsdtar:
// bench_archive OUTPUT.zip [seed] [megabytes] [password]. Text-like, random and mixed entries,
// deflated at level 6 (a few small ones stored); with a password every entry is encrypted.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/zip_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_archive OUTPUT.zip [seed] [megabytes] [password]\n");
        return 64;
    }
    uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 20261218;
    size_t megabytes = argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 64;
    const char* password = argc > 4 ? argv[4] : nullptr;
    ZipWriter w;
    size_t total = 0, index = 0;
    while (total < (megabytes << 20)) {
        ZipEntry e;
        e.name = "file" + std::to_string(index) + (index % 4 == 3 ? ".bin" : ".txt");
        size_t size = (index % 5 == 4) ? 3000 : 1500000 + (index * 7919) % 1000000;
        e.data = index % 4 == 3 ? RandomBytes(size, seed + static_cast<uint32_t>(index))
                                : TextLikeBytes(size, seed + static_cast<uint32_t>(index));
        e.method = (index % 5 == 4) ? 0 : 8;
        if (password) e.password = password;
        w.Add(e);
        total += size;
        ++index;
    }
    w.Finish();
    if (!WriteBytesToFile(argv[1], w.Archive())) return 1;
    std::printf("bench_archive: seed %u, %zu entries, %zu bytes of data, %zu bytes of archive%s\n",
                seed, index, total, w.Archive().size(), password ? ", encrypted" : "");
    return 0;
}
