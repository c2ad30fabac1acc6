// Writes the fuzz targets' seed corpora from the archive writer and the hand-made block writer:
// seed_maker <folder> fills <folder>/deflate_stream, <folder>/decode_table and <folder>/archive
// with small inputs that reach every block type, code shape and record kind. The output is
// deterministic, so regenerating the corpus changes nothing unless this program changed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/deflate_writer.h"
#include "tests/fixtures/zip_writer.h"

namespace {

namespace fs = std::filesystem;

// Works on a copy of a, so neither operand changes. ArchiveSeeds uses it to put the fuzzer's
// password byte in front of an archive.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Creates missing folders first, so the output folder need not exist. A failed write ends the
// whole program with status 1, so a partly written corpus cannot pass for a finished one.
void Put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    if (!WriteBytesToFile((dir / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
        std::exit(1);
    }
}

// Only the dynamic block is marked as last, so a decoder has to get through the fixed and stored
// blocks to reach it.
Bytes HandMadeBlocks() {
    BitWriter w;
    BlockWriter b(w);
    b.BeginFixed(false);
    for (char c : std::string("fixed block ")) b.Literal(static_cast<uint8_t>(c));
    // The length exceeds the distance, so the match copies its own output: the blank ending the 12
    // literals is repeated 258 times.
    b.Match(258, 1);
    b.Match(10, 12);
    b.End();
    b.Stored(false, {'s', 't', 'o', 'r', 'e', 'd'});
    // Four 2-bit codes fill the code space exactly (4 * 1/4 = 1). Symbol 256 ends the block and
    // 257 means length 3; the single one-bit distance code means distance 1, so Match(3, 1) is the
    // only match this block can express.
    std::vector<uint32_t> lit(258, 0);
    lit['a'] = 2;
    lit['b'] = 2;
    lit[256] = 2;
    lit[257] = 2;
    b.BeginDynamic(true, lit, {1});
    b.Literal('a');
    b.Match(3, 1);
    b.Literal('b');
    b.End();
    return w.Finish();
}

void DeflateSeeds(const fs::path& dir) {
    Bytes text = TextLikeBytes(3000, 1);
    for (int level : {0, 1, 6, 9})
        Put(dir, "text-level" + std::to_string(level), DeflateRaw(text, level));
    Put(dir, "text-huffman-only", DeflateRaw(text, 6, 2));
    Put(dir, "text-rle", DeflateRaw(text, 6, 3));
    Put(dir, "text-fixed", DeflateRaw(text, 6, 4));
    Put(dir, "random", DeflateRaw(RandomBytes(600, 2), 6));
    Put(dir, "own-fixed", DeflateFixed(TextLikeBytes(1500, 3)));
    Put(dir, "hand-made", HandMadeBlocks());
    Put(dir, "empty", DeflateRaw({}, 6));
}

// Input of decode_table_fuzzer: count, simpleCount, asked width, failing allocation, the
// lengths, the extra-bit counts, then bits to decode.
Bytes TableSeed(const std::vector<uint32_t>& lengths, uint32_t simpleCount, uint32_t asked,
                int failAt, const std::vector<uint8_t>& extras, uint32_t seed) {
    // Both counts go low byte first, as the fuzzer reads them. It takes them modulo 301, the width
    // modulo 20 and the lengths modulo 18, so only smaller values arrive unchanged. A negative
    // failAt becomes 0xFF, read as no failure; a real one must stay below 0x80.
    uint32_t count = static_cast<uint32_t>(lengths.size());
    Bytes out = {
        static_cast<uint8_t>(count),       static_cast<uint8_t>(count >> 8),
        static_cast<uint8_t>(simpleCount), static_cast<uint8_t>(simpleCount >> 8),
        static_cast<uint8_t>(asked),       static_cast<uint8_t>(failAt < 0 ? 0xFF : failAt)};
    for (uint32_t l : lengths) out.push_back(static_cast<uint8_t>(l));
    // Missing counts become 0, because the fuzzer gives up on input without one extra byte per
    // length. Entry 0 belongs to symbol simpleCount, not to symbol 0.
    for (uint32_t i = 0; i < count; ++i) out.push_back(i < extras.size() ? extras[i] : 0);
    Bytes bits = RandomBytes(96, seed);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

void TableSeeds(const fs::path& dir) {
    std::vector<uint32_t> fixed(288);
    for (uint32_t s = 0; s < 288; ++s) fixed[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::vector<uint8_t> lengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                        3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
    std::vector<uint8_t> distanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    Put(dir, "fixed-literal", TableSeed(fixed, 257, 7, -1, lengthExtra, 1));
    // With 7 first-level bits this code needs 105 tables: the first, 76 for the 152 eight-bit
    // codes and 28 for the 112 nine-bit ones. Failing at 40 therefore leaves a partly built chain
    // to release.
    Put(dir, "fixed-literal-oom", TableSeed(fixed, 257, 7, 40, lengthExtra, 2));
    // 30 of the 32 five-bit codes are used, so the build adds two fillers and reports an
    // incomplete code.
    Put(dir, "fixed-distance", TableSeed(std::vector<uint32_t>(30, 5), 0, 5, -1, distanceExtra, 3));
    Put(dir, "single-one-bit", TableSeed({0, 1, 0}, 3, 7, -1, {}, 4));
    // Leaves three fillers and counts as incomplete, whereas the one-bit code above leaves one and
    // is still accepted as complete.
    Put(dir, "single-two-bit", TableSeed({0, 2, 0}, 3, 7, -1, {}, 5));
    Put(dir, "oversubscribed", TableSeed({1, 1, 1}, 3, 7, -1, {}, 6));
    std::vector<uint32_t> deep = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16};
    // Width 1 nests 16 tables of two entries, one per code bit; width 9 below needs just a
    // 512-entry table and one 128-entry sub-table.
    Put(dir, "deep-width1", TableSeed(deep, 17, 1, -1, {}, 7));
    Put(dir, "deep-width9", TableSeed(deep, 17, 9, -1, {}, 8));
    std::vector<uint32_t> codeLengths = {2, 3, 3, 3, 3, 3, 3, 4, 4, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    Put(dir, "code-length-code", TableSeed(codeLengths, 19, 7, -1, {}, 9));
}

void ArchiveSeeds(const fs::path& dir) {
    Bytes text = TextLikeBytes(1200, 4);
    Bytes noise = RandomBytes(200, 5);
    {
        ZipWriter w;
        w.AddStored("stored.txt", Bytes(text.begin(), text.begin() + 300));
        w.AddDeflated("deflated.txt", text);
        w.Finish("comment");
        Put(dir, "plain", Bytes{0} + w.Archive());
    }
    {
        ZipWriter w;
        ZipEntry e;
        e.name = "secret.txt";
        e.data = text;
        e.password = "fuzz";
        w.Add(e);
        // The entry object is reused, so the password set above still applies here.
        e.name = "secret-stored.bin";
        e.data = noise;
        e.method = 0;
        e.descriptor = Descriptor::WithSignature;
        w.Add(e);
        w.Finish();
        Put(dir, "encrypted-caller-password", Bytes{1} + w.Archive());
    }
    {
        ZipWriter w;
        w.AddRaw(RandomBytes(37, 6)); // something before the first record
        ZipEntry e;
        e.name = "docs/readme.txt";
        e.data = text;
        e.descriptor = Descriptor::WithoutSignature;
        w.Add(e);
        w.AddRaw({'P', 'K', 0x07, 0x08, 1, 2, 3});
        e.name = "streamed.bin";
        e.data = noise;
        e.descriptor = Descriptor::WithSignature;
        e.zeroSizesInHeader = true;
        e.method = 0;
        w.Add(e);
        w.AddStored("folder/", {});
        w.Finish();
        Put(dir, "descriptors-and-garbage", Bytes{0} + w.Archive());
    }
    {
        ZipWriter w;
        ZipEntry e;
        e.name = "damaged.bin";
        e.data = text;
        Bytes stream = DeflateRaw(text, 9);
        stream[stream.size() / 2] ^= 0x55;
        e.rawData = stream;
        w.Add(e);
        e.name = "method6.bin";
        e.method = 6;
        // Without this reset the second entry would still carry the damaged stream instead of its
        // data.
        e.rawData.reset();
        w.Add(e);
        w.Finish();
        Put(dir, "damaged-stream", Bytes{0} + w.Archive());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_maker FOLDER\n");
        return 64;
    }
    fs::path top = argv[1];
    DeflateSeeds(top / "deflate_stream");
    TableSeeds(top / "decode_table");
    ArchiveSeeds(top / "archive");
    return 0;
}
