// Huffman decoding tables: their shapes for the codes deflate uses, the results for complete,
// incomplete, over-subscribed and empty codes, the first-level width handed back, every
// allocation failure, and that every code of a random complete code resolves to its symbol.
#include "inflate/decode_table.h"
#include "inflate/deflate_tables.h"
#include "tests/fixtures/deflate_writer.h"
#include "tests/fixtures/inflate_double.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lengths = std::vector<uint32_t>;

// Builds Huffman tables from lists of code lengths and checks their shape, their result codes and
// the symbols they decode to. Built calls BuildDecodeTable and owns the tables; CanonicalCodes
// gives each symbol's code, which CodeSource feeds to DecodeSymbol bit by bit. The fixture
// installs an allocator that counts live tables in the shared Double and can fail a chosen
// allocation. Built objects are locals of the test body, so they are gone before TearDown checks
// for leftovers.
Lengths FixedLiteralLengths() {
    Lengths l(288);
    // The lengths fill the code space exactly: 152/256 + 112/512 + 24/128 = 1. Symbols 286 and 287
    // are needed for that sum although they stand for no valid length.
    for (uint32_t s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
}

// A bit source over a code written most significant bit first, as deflate sends codes.
struct CodeSource {
    uint64_t bits = 0; // next bit is bit 0
    uint32_t used = 0; // bits dropped so far
    CodeSource(uint32_t code, uint32_t length) {
        // Reverses the code so that its first bit lands in bit 0. Code 110 of length 3 becomes
        // 011, that is 3.
        for (uint32_t i = 0; i < length; ++i) bits |= uint64_t((code >> (length - 1 - i)) & 1) << i;
    }
    // Bits beyond the end of the code read as 0. The shift needs n below 32.
    uint32_t Show(uint32_t n) { return static_cast<uint32_t>(bits & ((1u << n) - 1)); }
    void Drop(uint32_t n) {
        bits >>= n;
        used += n;
    }
};

// The tables of one build, released at the end of the test.
struct Built {
    DecodeTableOwner owner;
    uint32_t lookupBits = 0;
    int result = -1;
    Built(const Lengths& lengths, uint32_t simpleCount, const uint16_t* bases,
          const uint16_t* extras, uint32_t asked) {
        // The width goes in as a request and comes back as the width really used, which is the one
        // decoding must use.
        lookupBits = asked;
        result = BuildDecodeTable(lengths.data(), static_cast<uint32_t>(lengths.size()),
                                  simpleCount, bases, extras, owner.Slot(), &lookupBits);
    }
    const DecodeEntry* Table() const { return owner.Get(); }
};

// Number of tables in the chain that starts at table.
size_t ChainLength(const DecodeEntry* table) {
    size_t n = 0;
    // The entry just before a table's first one links to the next table of the same build.
    for (; table; table = (table - 1)->SubTable) ++n;
    return n;
}

class CountingAllocator : public ::testing::Test {
  protected:
    void SetUp() override { InstallCountingAllocator(); }
    void TearDown() override {
        // Runs after the test's locals are destroyed, so a table still counted here was leaked.
        EXPECT_EQ(0, Double.liveTables) << "tables left allocated";
        RemoveCountingAllocator();
        // Keeps a failure number set by one test from reaching the next.
        Double.failAllocation = -1;
    }
};

using DecodeTableShapes = CountingAllocator;

TEST_F(DecodeTableShapes, FixedLiteralCodeAskedWithSevenBits) {
    uint16_t extras[31];
    // Copied element by element because BuildDecodeTable takes the extras as uint16_t. The 31
    // entries cover symbols 257 to 287.
    for (int i = 0; i < 31; ++i) extras[i] = LengthExtra[i];
    Built b(FixedLiteralLengths(), 257, LengthBase, extras, 7);
    ASSERT_EQ(TableComplete, b.result);
    EXPECT_EQ(7u, b.lookupBits);
    // Counts first-level entries that lead to a second table of one or two more bits. The 152
    // eight-bit codes share seven-bit prefixes in pairs, giving 76; the 112 nine-bit codes share
    // them in fours, giving 28. With the 24 seven-bit codes that makes all 128 entries.
    int width1 = 0, width2 = 0, other = 0;
    for (int i = 0; i < 128; ++i) {
        const DecodeEntry& e = b.Table()[i];
        if (e.Action == ActionPlain + 1) {
            ++width1;
        } else if (e.Action == ActionPlain + 2) {
            ++width2;
        } else if (e.Action > ActionPlain) {
            ++other;
        }
    }
    EXPECT_EQ(76, width1);
    EXPECT_EQ(28, width2);
    EXPECT_EQ(0, other);
    // One first-level table plus one for each of the 104 links.
    EXPECT_EQ(1u + 76 + 28, ChainLength(b.Table()));
    EXPECT_EQ(105, Double.liveTables);

    // Every symbol's code resolves to it; 286 and 287 are invalid codes.
    Lengths lengths = FixedLiteralLengths();
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    for (uint32_t s = 0; s < 288; ++s) {
        CodeSource src(codes[s], lengths[s]);
        const DecodeEntry* e = DecodeSymbol(b.Table(), b.lookupBits, src);
        // Both have a code in the table, but it must decode to nothing.
        if (s >= 286) {
            EXPECT_EQ(nullptr, e) << "symbol " << s;
            continue;
        }
        ASSERT_NE(nullptr, e) << "symbol " << s;
        EXPECT_EQ(lengths[s], src.used) << "symbol " << s;
        if (s < 256) {
            EXPECT_EQ(ActionPlain, e->Action);
            EXPECT_EQ(s, e->Value);
        } else if (s == 256) {
            EXPECT_EQ(ActionEndOfBlock, e->Action);
        } else {
            // For a length symbol, Action holds the number of extra bits and Value the base
            // length.
            EXPECT_EQ(LengthExtra[s - 257], e->Action) << "symbol " << s;
            EXPECT_EQ(LengthBase[s - 257], e->Value) << "symbol " << s;
        }
    }
}

TEST_F(DecodeTableShapes, SmallCodes) {
    struct Case {
        // Indexes are bit-reversed codes. Thirty codes of length 5 leave 11110 and 11111 unused,
        // which are indexes 15 and 31. A single one-bit code leaves index 1 unused and still
        // counts as complete, while a single two-bit code counts as incomplete.
        const char* name;
        Lengths lengths;
        uint32_t asked;
        int result;
        uint32_t lookupBits;
        std::vector<int> fillers; // first-level indexes holding Action 99
    } cases[] = {
        {"30 lengths of 5", Lengths(30, 5), 5, TableIncomplete, 5, {15, 31}},
        {"one code of length 1", {0, 0, 1, 0}, 7, TableComplete, 1, {1}},
        {"one code of length 2", {0, 2, 0}, 7, TableIncomplete, 2, {1, 2, 3}},
        {"complete 1,2,2 asked 1", {1, 2, 2}, 1, TableComplete, 1, {}},
    };
    for (const Case& c : cases) {
        // A simpleCount equal to the number of symbols makes each one plain, so no bases or extras
        // are needed.
        Built b(c.lengths, static_cast<uint32_t>(c.lengths.size()), nullptr, nullptr, c.asked);
        ASSERT_EQ(c.result, b.result) << c.name;
        EXPECT_EQ(c.lookupBits, b.lookupBits) << c.name;
        ASSERT_NE(nullptr, b.Table()) << c.name;
        for (int i = 0; i < (1 << b.lookupBits); ++i) {
            bool filler = std::find(c.fillers.begin(), c.fillers.end(), i) != c.fillers.end();
            const DecodeEntry& e = b.Table()[i];
            if (filler) {
                EXPECT_EQ(ActionInvalid, e.Action) << c.name << " index " << i;
            } else {
                EXPECT_NE(ActionInvalid, e.Action) << c.name << " index " << i;
            }
        }
    }
    // The filler of a single one-bit code repeats the symbol's value.
    Built single({0, 0, 1, 0}, 4, nullptr, nullptr, 7);
    EXPECT_EQ(2, single.Table()[0].Value);
    EXPECT_EQ(2, single.Table()[1].Value);
    EXPECT_EQ(1u, single.Table()[0].CodeBits);
}

TEST_F(DecodeTableShapes, NoTableForOversubscribedOrEmptyCodes) {
    // Three codes of length 1 need 3/2 of the code space and five of length 2 need 5/4. A length
    // of 17 gives the same result code. With all lengths 0 the build succeeds, but with a null
    // table and width 0.
    struct Case {
        const char* name;
        Lengths lengths;
        int result;
    } cases[] = {
        {"three of length 1", {1, 1, 1}, TableOversubscribed},
        {"five of length 2", {2, 2, 2, 2, 2}, TableOversubscribed},
        {"length above 16", {1, 17}, TableOversubscribed},
        {"all lengths 0", Lengths(19, 0), TableComplete},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the check below shows that the lengths are judged before
        // anything is allocated.
        Double.allocations = 0;
        Built b(c.lengths, static_cast<uint32_t>(c.lengths.size()), nullptr, nullptr, 7);
        EXPECT_EQ(c.result, b.result) << c.name;
        EXPECT_EQ(nullptr, b.Table()) << c.name;
        EXPECT_EQ(0, Double.allocations) << c.name;
        if (c.result == TableComplete) {
            EXPECT_EQ(0u, b.lookupBits) << c.name;
        }
    }
}

TEST_F(DecodeTableShapes, LookupBitsClampedToShortestAndLongestCode) {
    // Lengths 1, 2, ..., 6, 6: longest 6, shortest 1.
    Lengths lengths = {1, 2, 3, 4, 5, 6, 6};
    // The request of 9 is lowered to the longest length, 6, so one table holds the whole code.
    Built wide(lengths, 7, nullptr, nullptr, 9);
    EXPECT_EQ(TableComplete, wide.result);
    EXPECT_EQ(6u, wide.lookupBits);
    EXPECT_EQ(1u, ChainLength(wide.Table()));

    Lengths deep = {3, 3, 3, 3, 3, 3, 4, 4, 5, 5, 5, 5};
    // The request of 1 is raised to the shortest length, 3. The code is complete: 6/8 + 2/16 +
    // 4/32 = 1.
    Built narrow(deep, 12, nullptr, nullptr, 1);
    EXPECT_EQ(3u, narrow.lookupBits);
    EXPECT_EQ(TableComplete, narrow.result);
}

TEST_F(DecodeTableShapes, EveryAllocationFailureReleasesAllAndReportsOnce) {
    uint16_t extras[31];
    for (int i = 0; i < 31; ++i) extras[i] = LengthExtra[i];
    Lengths lengths = FixedLiteralLengths();
    // Fails the first allocation, then the second, and so on, until a build gets through.
    // Allocations are numbered from 0, so with 105 of them n = 105 is the first round in which
    // none fails.
    for (long n = 0;; ++n) {
        Double.failAllocation = n;
        Double.allocations = 0;
        testing::internal::CaptureStderr();
        // A non-null start value shows that a failed build itself sets the pointer to null.
        DecodeEntry* table = reinterpret_cast<DecodeEntry*>(1);
        // The build writes to this, so it starts afresh in each round.
        uint32_t bits = 7;
        int r = BuildDecodeTable(lengths.data(), 288, 257, LengthBase, extras, &table, &bits);
        std::string err = testing::internal::GetCapturedStderr();
        if (r == TableComplete) {
            EXPECT_EQ(105, n) << "the build makes 105 tables";
            EXPECT_EQ("", err);
            // No Built owns this table, so it is freed by hand before TearDown counts.
            FreeDecodeTable(table);
            break;
        }
        ASSERT_EQ(TableOutOfMemory, r) << "failing allocation " << n;
        EXPECT_EQ(nullptr, table);
        EXPECT_EQ(0, Double.liveTables) << "failing allocation " << n;
        // Comparing the whole captured text proves that the message appears exactly once.
        EXPECT_EQ(std::string("\n*** inflate out of memory *** "), err);
        // Ends the loop should a build never succeed.
        ASSERT_LT(n, 200);
    }
}

// Complete codes from random splits of a code tree: every symbol's code resolves to that symbol
// and consumes exactly its length, for every first-level width.
Lengths RandomCompleteCode(uint32_t symbols, uint32_t maxLength, uint32_t& seed) {
    // A xorshift generator: a nonzero seed never becomes 0, whereas 0 would stay 0. The seed is
    // the caller's variable, so each round continues the sequence.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Holds the depth of each leaf. Splitting one leaf of depth d into two of depth d + 1 keeps
    // the code complete: {0} becomes {1, 1}, then for example {2, 1, 2}.
    std::vector<uint32_t> leaves = {0};
    while (leaves.size() < symbols) {
        size_t pick = next() % leaves.size();
        // A leaf at the limit cannot be split, so another is picked. Once all are at the limit the
        // tree is full, with 2 leaves for a maxLength of 1, and the loop stops short of symbols.
        if (leaves[pick] >= maxLength) {
            bool any = false;
            for (uint32_t d : leaves) any |= d < maxLength;
            if (!any) break;
            continue;
        }
        uint32_t d = leaves[pick] + 1;
        leaves[pick] = d;
        leaves.push_back(d);
    }
    Lengths lengths(symbols + 3, 0); // a few symbols without a code
    std::vector<uint32_t> order(lengths.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Shuffles the symbol numbers so that lengths and gaps are not in order of symbol.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[next() % i]);
    // There are never more leaves than symbols; the remaining symbols keep length 0, meaning no
    // code.
    for (size_t i = 0; i < leaves.size(); ++i) lengths[order[i]] = leaves[i];
    return lengths;
}

TEST_F(DecodeTableShapes, RandomCompleteCodesResolveEverySymbol) {
    // A fixed seed makes the same 60 codes come up in every run.
    uint32_t seed = 12345;
    for (int round = 0; round < 60; ++round) {
        // At least 2 symbols and a limit of at least 1 guarantee one split, so no leaf is left
        // with depth 0. The ranges are 2 to 281 symbols and 1 to 15 bits.
        uint32_t symbols = 2 + seed % 280;
        uint32_t maxLength = 1 + (seed >> 9) % 15;
        Lengths lengths = RandomCompleteCode(symbols, maxLength, seed);
        std::vector<uint32_t> codes = CanonicalCodes(lengths);
        // The widths run from 1 to 16, beyond the longest possible code, so both chained tables
        // and lowered widths occur.
        for (uint32_t asked : {1u, 4u, 7u, 9u, 16u}) {
            Built b(lengths, static_cast<uint32_t>(lengths.size()), nullptr, nullptr, asked);
            ASSERT_EQ(TableComplete, b.result) << "round " << round;
            for (size_t s = 0; s < lengths.size(); ++s) {
                if (!lengths[s]) continue;
                CodeSource src(codes[s], lengths[s]);
                const DecodeEntry* e = DecodeSymbol(b.Table(), b.lookupBits, src);
                ASSERT_NE(nullptr, e) << "round " << round << " symbol " << s;
                // All symbols are plain here, so Value is the symbol number itself.
                EXPECT_EQ(s, e->Value) << "round " << round << " asked " << asked;
                EXPECT_EQ(lengths[s], src.used) << "round " << round << " asked " << asked;
            }
        }
    }
}

} // namespace
