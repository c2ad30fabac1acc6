// Decryption speed of the engine's DecryptBlock (the traditional ZIP encryption, block-wise in
// place, as the input reader uses it) against a bare loop of the same key schedule written
// here in a few lines with a locally built CRC table. Both decrypt the same seeded data with the
// same password; the bench checks that they agree and prints MB/s and the ratio.
//
// decrypt_bench [seed] [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fixtures/zip_writer.h"
#include "unzip/extract_state.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t table[256];

void BareDecrypt(uint8_t* data, size_t n, const char* password) {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    auto update = [&](uint8_t c) {
        k0 = (k0 >> 8) ^ table[(k0 ^ c) & 0xFF];
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = (k2 >> 8) ^ table[(k2 ^ (k1 >> 24)) & 0xFF];
    };
    for (const char* p = password; *p; ++p) update(static_cast<uint8_t>(*p));
    for (size_t i = 0; i < n; ++i) {
        uint32_t t = (k2 | 2) & 0xFFFF;
        data[i] ^= static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
        update(data[i]);
    }
}

} // namespace

int main(int argc, char** argv) {
    uint32_t seed = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : 20261218;
    size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 32;
    const char* password = "bench password";
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        table[i] = c;
    }
    Bytes cipher = RandomBytes(megabytes << 20, seed);
    std::printf("decrypt_bench: seed %u, %zu MB of random bytes, password of %zu bytes, "
                "blocks of %u bytes, best of 5 runs\n",
                seed, megabytes, std::char_traits<char>::length(password), IoBlockSize);

    Bytes engine, bare;
    double bestEngine = 1e30, bestBare = 1e30;
    for (int run = 0; run < 5; ++run) {
        engine = cipher;
        auto t0 = Clock::now();
        InitKeys(password);
        for (size_t at = 0; at < engine.size(); at += IoBlockSize) {
            size_t n = engine.size() - at < IoBlockSize ? engine.size() - at : IoBlockSize;
            DecryptBlock(engine.data() + at, static_cast<uint32_t>(n));
        }
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        bestEngine = s < bestEngine ? s : bestEngine;

        bare = cipher;
        t0 = Clock::now();
        BareDecrypt(bare.data(), bare.size(), password);
        s = std::chrono::duration<double>(Clock::now() - t0).count();
        bestBare = s < bestBare ? s : bestBare;
    }
    double mb = cipher.size() / 1e6;
    bool same = engine == bare;
    std::printf("engine DecryptBlock %8.1f MB/s\nbare loop           %8.1f MB/s\n"
                "engine / bare       %8.2f%s\n",
                mb / bestEngine, mb / bestBare, bestBare / bestEngine,
                same ? "" : "  MISMATCH: the two decryptions differ");
    return same ? 0 : 1;
}
