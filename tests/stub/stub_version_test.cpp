// The search for the fixed file-version block in a raw DLL image, and version equality.
#include "deploy/stub_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void PutWord(std::vector<unsigned char>& image, size_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<unsigned char>(word >> (8 * i));
}

// A block at offset at: signature, structure version, file and product version words.
void PutBlock(std::vector<unsigned char>& image, size_t at, uint32_t fileMs, uint32_t fileLs,
              uint32_t productMs = 0x00080000, uint32_t productLs = 0) {
    PutWord(image, at, FixedFileInfoSignature);
    PutWord(image, at + 4, 0x00010000);
    PutWord(image, at + 8, fileMs);
    PutWord(image, at + 12, fileLs);
    PutWord(image, at + 16, productMs);
    PutWord(image, at + 20, productLs);
    PutWord(image, at + 36, 2); // file type: DLL
}

struct Search {
    bool found;
    FixedFileInfo info;
};

Search Find(const std::vector<unsigned char>& image) {
    Search s{};
    s.found = FindFixedFileInfo(image.data(), static_cast<uint32_t>(image.size()), MaxVersionPart,
                                &s.info);
    return s;
}

TEST(FindFixedFileInfo, TakesTheFirstBlockWhosePartsAreAllAtMostTwenty) {
    struct Case {
        const char* name;
        uint32_t earlyFileMs, earlyFileLs, earlyProductMs; // a chance match at offset 20
    } cases[] = {
        {"file version part a of 21", 0x00150001, 0, 0x00080000},
        {"file version part d of 21", 0x00040001, 0x00000015, 0x00080000},
        {"product version part b of 0xFFFF", 0x00040001, 0, 0x0008FFFF},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> image(400, 0);
        PutBlock(image, 20, c.earlyFileMs, c.earlyFileLs, c.earlyProductMs);
        PutBlock(image, 300, 0x00040001, 0x00000002);
        Search s = Find(image);
        ASSERT_TRUE(s.found) << c.name;
        EXPECT_EQ(s.info.FileVersionMs, 0x00040001u) << c.name;
        EXPECT_EQ(s.info.FileVersionLs, 0x00000002u) << c.name;
        EXPECT_EQ(s.info.FileType, 2u) << c.name;
    }
}

TEST(FindFixedFileInfo, AcceptsPartsOfExactlyTwentyAndTheFirstOfTwoGoodBlocks) {
    std::vector<unsigned char> image(300, 0);
    PutBlock(image, 7, 0x00140014, 0x00140014, 0x00140014, 0x00140014);
    PutBlock(image, 100, 0x00010000, 0);
    Search s = Find(image);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.info.FileVersionMs, 0x00140014u);
    EXPECT_EQ(s.info.ProductVersionLs, 0x00140014u);
}

TEST(FindFixedFileInfo, FindsNothingInShortImagesOrWhereTheBlockWouldRunPastTheEnd) {
    std::vector<unsigned char> exact(FixedFileInfoSize, 0);
    PutBlock(exact, 0, 0x00040001, 0);
    EXPECT_TRUE(Find(exact).found) << "52 bytes hold one block";

    std::vector<unsigned char> shorter(exact.begin(), exact.end() - 1);
    EXPECT_FALSE(Find(shorter).found) << "51 bytes hold none";
    EXPECT_FALSE(Find({}).found);

    // The signature 51 bytes before the end: the block does not fit and is not read.
    std::vector<unsigned char> tail(200, 0);
    PutWord(tail, tail.size() - 51, FixedFileInfoSignature);
    EXPECT_FALSE(Find(tail).found);

    // Lone BD bytes and a near-signature are no block.
    std::vector<unsigned char> noise(200, 0xBD);
    PutWord(noise, 40, 0xFEEF04BE);
    EXPECT_FALSE(Find(noise).found);
}

TEST(SameVersion, OnlyEqualityCounts) {
    FileVersion v8001{0x00080000, 0x00000001}, v8002{0x00080000, 0x00000002};
    FileVersion v9001{0x00090000, 0x00000001};
    EXPECT_TRUE(SameVersion(v8001, v8001));
    EXPECT_FALSE(SameVersion(v8001, v8002)); // older
    EXPECT_FALSE(SameVersion(v8002, v8001)); // newer
    EXPECT_FALSE(SameVersion(v8001, v9001)); // same low word, other high word
}

} // namespace
