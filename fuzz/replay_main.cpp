// The replay driver: runs a fuzz target's entry point over its committed seed corpus (built into
// the program, so that it also runs under Wine without file access) and over any files named on
// the command line (to reproduce a finding with a gcc build). A failed check aborts the program,
// which fails the ctest entry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

struct ReplaySeed {
    const char* name;    // file name in fuzz/corpus/<target>/
    const uint8_t* data; // its bytes
    size_t size;         // their number
};
extern const ReplaySeed ReplaySeeds[];
extern const size_t ReplaySeedCount;

int main(int argc, char** argv) {
    for (size_t i = 0; i < ReplaySeedCount; ++i)
        LLVMFuzzerTestOneInput(ReplaySeeds[i].data, ReplaySeeds[i].size);
    std::printf("replayed %zu seeds\n", ReplaySeedCount);
    for (int a = 1; a < argc; ++a) {
        FILE* f = std::fopen(argv[a], "rb");
        if (!f) {
            std::fprintf(stderr, "cannot open %s\n", argv[a]);
            return 1;
        }
        std::vector<uint8_t> bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        std::printf("replayed %s\n", argv[a]);
    }
    return 0;
}
