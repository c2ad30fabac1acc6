// The figures behind the progress display: what the meter paints for a range, a position and a
// width, and how the copy of a file moves the counters and the meter block by block. Also the
// reading of an SZDD header, which decides how a listed file counts in the total.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "deploy/dist_files.h"
#include "ui/meter.h"

namespace {

TEST(MeterFigures, PercentAndSplitFollowTheLow16BitsOfRangeAndPosition) {
    struct Case {
        const char* what;
        unsigned long range, pos;
        int width;
        int percent, split;
    } cases[] = {
        {"a quarter", 200, 50, 154, 25, 38},
        {"a third truncates", 3, 1, 154, 33, 51},
        {"range 0 paints empty whatever the position", 0, 40, 154, 0, 0},
        {"past the range", 10, 15, 154, 150, 154},
        {"range 65536 counts as 0", 65536, 7, 154, 0, 0},
        {"range 70000 counts as 4464", 70000, 2232, 154, 50, 77},
        {"position 65537 counts as 1", 100, 65537, 100, 1, 1},
        {"full", 4464, 4464, 154, 100, 154},
        {"largest position on a wide client stays in range", 1, 65535, 32767, 6553500, 32767},
        {"no client width", 100, 50, 0, 50, 0},
    };
    for (const auto& c : cases) {
        MeterFigures f = ComputeMeterFigures(c.range, c.pos, c.width);
        EXPECT_EQ(f.Percent, c.percent) << c.what;
        EXPECT_EQ(f.Split, c.split) << c.what;
    }
}

// Runs the block counting of one file copy as CopyFileData does: blocks of CopyBufferSize
// until a short one. Returns the meter positions sent, in order.
std::vector<uint32_t> CopyOneFile(uint32_t size, uint32_t& copied, uint32_t& meterAtUpdate,
                                  std::vector<uint32_t>* blocks = nullptr) {
    std::vector<uint32_t> moves;
    uint32_t left = size;
    for (;;) {
        const uint32_t n = left < CopyBufferSize ? left : CopyBufferSize;
        left -= n;
        if (blocks) blocks->push_back(n);
        uint32_t position = 0;
        if (CountCopiedBlock(copied, meterAtUpdate, n, position)) moves.push_back(position);
        if (n != CopyBufferSize) break;
    }
    return moves;
}

TEST(CopyCounters, A25000ByteFileIsTwoBlocksAndMovesTheMeterOnceToOne) {
    uint32_t copied = 0, at = 0;
    std::vector<uint32_t> blocks;
    EXPECT_EQ(CopyOneFile(25000, copied, at, &blocks), (std::vector<uint32_t>{1}));
    EXPECT_EQ(blocks, (std::vector<uint32_t>{15360, 9640}));
    EXPECT_EQ(copied, 25000u);
    EXPECT_EQ(at, 15360u);
}

TEST(CopyCounters, AMultipleOfTheBlockEndsWithAnEmptyBlockAndCountsOn) {
    uint32_t copied = 0, at = 0;
    std::vector<uint32_t> blocks;
    EXPECT_EQ(CopyOneFile(30720, copied, at, &blocks), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(blocks, (std::vector<uint32_t>{15360, 15360, 0}));
    // The next file carries on from where the first left the counters.
    EXPECT_EQ(CopyOneFile(5000, copied, at), (std::vector<uint32_t>{}));
    EXPECT_EQ(CopyOneFile(5240, copied, at), (std::vector<uint32_t>{4}));
    EXPECT_EQ(copied, 40960u);
}

TEST(CopyCounters, SmallFilesMoveTheMeterOnlyOncePerUnit) {
    uint32_t copied = 0, at = 0;
    std::vector<uint32_t> moves;
    for (int i = 0; i < 12; ++i) {
        auto m = CopyOneFile(2000, copied, at);
        moves.insert(moves.end(), m.begin(), m.end());
    }
    EXPECT_EQ(moves, (std::vector<uint32_t>{1, 2})); // at 10240+ (12000) and at 22000+ (24000)
}

TEST(SzddHeader, OnlyAWholeHeaderWithBothSignaturesGivesTheExpandedSize) {
    const uint8_t good[14] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27,
                              0x33, 0x41, 0x5F, 0xE8, 0x03, 0x00, 0x00};
    uint8_t wrongSecond[14];
    memcpy(wrongSecond, good, sizeof good);
    wrongSecond[7] = 0x34;
    uint8_t large[14];
    memcpy(large, good, sizeof good);
    large[10] = 0xFF, large[11] = 0xFF, large[12] = 0xFF, large[13] = 0xFF;
    struct Case {
        const char* what;
        const uint8_t* header;
        size_t got;
        uint32_t result;
    } cases[] = {
        {"header recording 1000", good, 14, 1000},
        {"SZDD without the second signature", wrongSecond, 14, 777},
        {"file shorter than a header", good, 13, 777},
        {"nothing read", good, 0, 777},
        {"largest size", large, 14, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SzddSizeFromHeader(c.header, c.got, 777), c.result) << c.what;
}

} // namespace
