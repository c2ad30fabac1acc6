// The deflate decoder over a memory stand-in for the engine: hand-made streams for each block
// type and each way a stream can be wrong, the window and its flushing, the end of the input,
// tables released when a run is abandoned, and (natively) streams from zlib at every level and
// strategy decoded byte for byte.
#include "tests/fixtures/deflate_writer.h"
#include "tests/fixtures/inflate_double.h"
#include "tests/fixtures/zip_writer.h"
#include "unzip/extract_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef CX_TEST_WITH_ZLIB
#include <zlib.h>
#endif

namespace {

using Lengths = std::vector<uint32_t>;

class Decoder : public ::testing::Test {
  protected:
    void SetUp() override { InstallCountingAllocator(); }
    void TearDown() override {
        EXPECT_EQ(0, Double.liveTables) << "decoding tables left allocated";
        RemoveCountingAllocator();
        Double.throwOnInputByte = -1;
        Double.throwOnFlush = -1;
        Double.failAllocation = -1;
    }
};

TEST_F(Decoder, StoredBlocks) {
    struct Case {
        const char* name;
        Bytes stream;
        int result;
        Bytes output;
    };
    BitWriter empty;
    BlockWriter(empty).Stored(true, {});
    BitWriter two;
    BlockWriter(two).Stored(false, {'a', 'b'});
    BlockWriter(two).Stored(true, {'c'});
    BitWriter badComplement;
    badComplement.Bits(1, 1);
    badComplement.Bits(0, 2);
    badComplement.AlignToByte();
    badComplement.Bits(2, 16);
    badComplement.Bits(0xFFFC, 16); // ~2 is 0xFFFD
    badComplement.Bits('x', 8);
    badComplement.Bits('y', 8);
    BitWriter reserved;
    reserved.Bits(1, 1);
    reserved.Bits(3, 2);
    Case cases[] = {
        {"final stored block of length 0", empty.Finish(), 0, {}},
        {"two stored blocks", two.Finish(), 0, {'a', 'b', 'c'}},
        {"NLEN not the complement of LEN", badComplement.Finish(), 1, {}},
        {"reserved block type 3", reserved.Finish(), 2, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, DecodeWithDouble(c.stream)) << c.name;
        EXPECT_EQ(c.output, Double.output) << c.name;
    }
}

TEST_F(Decoder, StoredBlockAfterCompressedBlockInMidByte) {
    // A fixed block of 3 literals ends in mid-byte; the stored block's LEN, NLEN and data must
    // come from bytes the reader already holds as look-ahead.
    BitWriter w;
    BlockWriter b(w);
    b.BeginFixed(false);
    b.Literal('x');
    b.Literal('y');
    b.Literal('z');
    b.End();
    ASSERT_NE(0u, w.BitLength() % 8);
    b.Stored(false, {'1', '2', '3', '4'});
    b.BeginFixed(true);
    b.Match(4, 4);
    b.End();
    ASSERT_EQ(0, DecodeWithDouble(w.Finish()));
    EXPECT_EQ((Bytes{'x', 'y', 'z', '1', '2', '3', '4', '1', '2', '3', '4'}), Double.output);
}

TEST_F(Decoder, DynamicHeaderFaults) {
    Lengths lit(257, 0), dist(1, 0);
    lit['a'] = 1;
    lit[256] = 1;
    std::vector<uint32_t> flat(19);
    for (int s = 0; s < 19; ++s) flat[s] = s < 13 ? 4 : 5;
    auto header = [](uint32_t hlit, uint32_t hdist) {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);
        w.Bits(hlit, 5);
        w.Bits(hdist, 5);
        w.Bits(15, 4);
        for (int i = 0; i < 19 * 3 + 64; ++i) w.Bits(1, 1);
        return w.Finish();
    };
    // A repeat that would store more than nl + nd lengths.
    BitWriter overrun;
    BlockWriter(overrun).BeginDynamicRaw(true, 257, 1, flat, {{18, 138}, {18, 118}, {16, 3}}, lit,
                                         dist);
    // An incomplete code-length code (two codes of 2 bits) and an over-subscribed one.
    std::vector<uint32_t> incomplete(19, 0), oversubscribed(19, 0);
    incomplete[0] = incomplete[1] = 2;
    oversubscribed[0] = oversubscribed[1] = oversubscribed[2] = 1;
    BitWriter partial;
    BlockWriter(partial).BeginDynamicRaw(true, 257, 1, incomplete, {{0}}, lit, dist);
    BitWriter over;
    BlockWriter(over).BeginDynamicRaw(true, 257, 1, oversubscribed, {{0}}, lit, dist);
    // No code-length code at all.
    BitWriter none;
    none.Bits(1, 1);
    none.Bits(2, 2);
    none.Bits(0, 5);
    none.Bits(0, 5);
    none.Bits(0, 4);
    none.Bits(0, 12);
    none.Bits(0, 32);
    // A code-length code of one one-bit code (symbol 8); its spare code 1 is no symbol.
    std::vector<uint32_t> oneBit(19, 0);
    oneBit[8] = 1;
    BitWriter oneBitCodeLength;
    BlockWriter(oneBitCodeLength).BeginDynamicRaw(true, 257, 1, oneBit, {{8}, {8}, {8}}, lit, dist);
    oneBitCodeLength.Bits(1, 1);                               // the spare code
    for (int i = 0; i < 300; ++i) oneBitCodeLength.Bits(0, 1); // read as symbol 8, it would go on
    // Literal/length code incomplete (one code of length 2 besides 'a').
    Lengths litPartial = lit;
    litPartial[256] = 2;
    BitWriter litIncomplete;
    BlockWriter(litIncomplete).BeginDynamic(true, litPartial, dist);
    Lengths distOver = {1, 1, 1};
    BitWriter distOversubscribed;
    BlockWriter(distOversubscribed).BeginDynamic(true, lit, distOver);

    struct Case {
        const char* name;
        Bytes stream;
        int result;
    } cases[] = {
        {"HLIT 30", header(30, 0), 1},
        {"HLIT 31", header(31, 0), 1},
        {"HDIST 30", header(0, 30), 1},
        {"HDIST 31", header(0, 31), 1},
        {"repeat past nl + nd", overrun.Finish(), 1},
        {"incomplete code-length code", partial.Finish(), 1},
        {"over-subscribed code-length code", over.Finish(), 2},
        {"code-length code without codes", none.Finish(), 1},
        {"spare code of a one-bit code-length code", oneBitCodeLength.Finish(), 1},
        {"incomplete literal/length code", litIncomplete.Finish(), 1},
        {"over-subscribed distance code", distOversubscribed.Finish(), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, DecodeWithDouble(c.stream)) << c.name;
        EXPECT_TRUE(Double.output.empty()) << c.name;
    }
}

TEST_F(Decoder, DynamicBlocksThatDecode) {
    Bytes expect;
    Lengths lit(257, 0);
    lit['a'] = 2;
    lit['b'] = 2;
    lit[256] = 2;
    lit[0] = 2;
    // Leading 16: repeats the length 0 (three times) before anything was stored, then the rest.
    std::vector<uint32_t> flat(19);
    for (int s = 0; s < 19; ++s) flat[s] = s < 13 ? 4 : 5;
    Lengths litLeading(257, 0);
    litLeading[3] = 1;
    litLeading[256] = 1;
    std::vector<CodeLengthSymbol> seq = {{16, 3}, {1}, {18, 138}, {18, 114}, {1}, {0}};
    BitWriter leading;
    BlockWriter lb(leading);
    lb.BeginDynamicRaw(true, 257, 1, flat, seq, litLeading, {0});
    lb.Literal(3);
    lb.Literal(3);
    lb.End();

    // A distance code that is a single code of length 1.
    Lengths litWithLength(258, 0);
    litWithLength['q'] = 1;
    litWithLength[256] = 2;
    litWithLength[257] = 2; // length 3
    BitWriter singleDistance;
    BlockWriter sd(singleDistance);
    sd.BeginDynamic(true, litWithLength, {1});
    sd.Literal('q');
    sd.Match(3, 1);
    sd.End();

    // All distance lengths 0, literals only.
    BitWriter literalsOnly;
    BlockWriter lo(literalsOnly);
    lo.BeginDynamic(true, lit, {0, 0, 0});
    for (char c : std::string("abba\0b", 6)) lo.Literal(static_cast<uint8_t>(c));
    lo.End();

    struct Case {
        const char* name;
        Bytes stream;
        Bytes output;
    } cases[] = {
        {"sequence starting with 16", leading.Finish(), {3, 3}},
        {"single one-bit distance code", singleDistance.Finish(), {'q', 'q', 'q', 'q'}},
        {"no distance code, literals only", literalsOnly.Finish(), {'a', 'b', 'b', 'a', 0, 'b'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, DecodeWithDouble(c.stream)) << c.name;
        EXPECT_EQ(c.output, Double.output) << c.name;
    }
}

TEST_F(Decoder, InvalidCodesInCompressedData) {
    auto fixedWith = [](auto body) {
        BitWriter w;
        BlockWriter b(w);
        b.BeginFixed(true);
        b.Literal('a');
        body(b);
        b.End();
        return w.Finish();
    };
    // Single one-bit distance code: its spare code (bit 1) is invalid.
    Lengths lit(258, 0);
    lit['q'] = 1;
    lit[256] = 2;
    lit[257] = 2;
    BitWriter spare;
    BlockWriter sb(spare);
    sb.BeginDynamic(true, lit, {1});
    sb.Literal('q');
    sb.Symbol(257);
    spare.Bits(1, 1); // the unassigned distance code
    // A length symbol with no distance code at all.
    BitWriter noDistance;
    BlockWriter nd(noDistance);
    nd.BeginDynamic(true, lit, {0});
    nd.Literal('q');
    nd.Symbol(257);
    noDistance.Bits(0, 8);
    struct Case {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"fixed symbol 286", fixedWith([](BlockWriter& b) { b.Symbol(286); })},
        {"fixed symbol 287", fixedWith([](BlockWriter& b) { b.Symbol(287); })},
        {"fixed distance 30", fixedWith([](BlockWriter& b) {
             b.Symbol(257);
             b.Distance(30);
         })},
        {"fixed distance 31", fixedWith([](BlockWriter& b) {
             b.Symbol(257);
             b.Distance(31);
         })},
        {"spare code of a one-bit distance code", spare.Finish()},
        {"length symbol without a distance code", noDistance.Finish()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, DecodeWithDouble(c.stream)) << c.name;
        EXPECT_TRUE(Double.output.empty()) << c.name;
    }
}

TEST_F(Decoder, WindowFlushesAndMatches) {
    // Exactly 32768 bytes: one window flush while decoding, the final flush hands on nothing;
    // OutBuf is written in full blocks of 28672 and the rest is left for the caller.
    Bytes data = RandomBytes(32768, 5);
    BitWriter exact;
    BlockWriter(exact).Stored(false, Bytes(data.begin(), data.begin() + 20000));
    BlockWriter(exact).Stored(true, Bytes(data.begin() + 20000, data.end()));
    ASSERT_EQ(0, DecodeWithDouble(exact.Finish()));
    EXPECT_EQ(data, Double.output);
    EXPECT_EQ((std::vector<uint32_t>{28672}), Double.flushSizes);
    EXPECT_EQ(32768u - 28672u, State.OutCount);

    // A match that crosses the end of the window, distance 1 length 258, distance 32768.
    Bytes prefix = RandomBytes(32700, 6);
    BitWriter w;
    BlockWriter b(w);
    b.Stored(false, prefix);
    b.BeginFixed(true);
    b.Match(258, 1);     // crosses the window end at 32768
    b.Match(100, 32768); // copies the bytes written 32768 earlier
    b.Literal('E');
    b.Match(258, 32768);
    b.End();
    Bytes expect = prefix;
    for (int i = 0; i < 258; ++i) expect.push_back(expect.back());
    for (int i = 0; i < 100; ++i) expect.push_back(expect[expect.size() - 32768]);
    expect.push_back('E');
    for (int i = 0; i < 258; ++i) expect.push_back(expect[expect.size() - 32768]);
    ASSERT_EQ(0, DecodeWithDouble(w.Finish()));
    EXPECT_EQ(expect, Double.output);
    for (size_t i = 0; i < Double.flushSizes.size(); ++i)
        EXPECT_EQ(28672u, Double.flushSizes[i]) << "flush " << i;
}

TEST_F(Decoder, WindowKeepsEarlierEntryAcrossStreams) {
    // A distance reaching before the start of the stream copies what the window holds there:
    // zeros in a new run, the previous entry's bytes in the same run.
    BitWriter first;
    BlockWriter(first).Stored(true, {'a', 'b', 'c', 'd'});
    BitWriter second;
    BlockWriter sb(second);
    sb.BeginFixed(true);
    sb.Match(3, 32768 - 1); // window position 1 of the previous stream's window
    sb.End();
    Bytes stream = second.Finish();
    ASSERT_EQ(0, DecodeWithDouble(first.Finish()));
    ASSERT_EQ(0, DecodeWithDouble(stream, /*keepWindow=*/true));
    // WindowPos starts at 0 again, so position 0 - 32767 wraps to 1: 'b','c','d'.
    EXPECT_EQ((Bytes{'b', 'c', 'd'}), Double.output);
    ASSERT_EQ(0, DecodeWithDouble(stream, /*keepWindow=*/false));
    EXPECT_EQ((Bytes{0, 0, 0}), Double.output);
}

TEST_F(Decoder, EndOfInput) {
    // A valid stream whose end code ends in its last byte decodes completely although the
    // reader looks one byte beyond the end; one that needs bits beyond the end fails with 1.
    struct Case {
        const char* name;
        Bytes stream;
        int result;
        Bytes output;
    };
    std::vector<Case> cases;
    for (int literals = 0; literals < 9; ++literals) {
        BitWriter w;
        BlockWriter b(w);
        b.BeginFixed(true);
        Bytes out;
        for (int i = 0; i < literals; ++i) {
            b.Literal(static_cast<uint8_t>(0x90 + i)); // 9-bit codes
            out.push_back(static_cast<uint8_t>(0x90 + i));
        }
        b.End();
        Bytes s = w.Finish();
        cases.push_back({"complete stream", s, 0, out});
        Bytes cut(s.begin(), s.end() - 1);
        cases.push_back({"last byte missing", cut, 1, {}});
    }
    // A damaged stream that goes on reading beyond its last byte.
    cases.push_back({"block header needing bits after the end", {0x02}, 1, {}});
    cases.push_back({"empty input", {}, 1, {}});
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, DecodeWithDouble(c.stream)) << c.name << " " << c.stream.size();
        if (c.result == 0) {
            EXPECT_EQ(c.output, Double.output) << c.name;
            EXPECT_LE(Double.endCalls, 1u) << c.name;
        }
        EXPECT_LE(Double.endCalls, 8u) << c.name << ": stopped soon after the end";
    }
}

TEST_F(Decoder, FailureInLaterBlockHandsOnNothingUnflushed) {
    BitWriter w;
    BlockWriter b(w);
    b.Stored(false, {'k', 'e', 'p', 't'});
    w.Bits(1, 1);
    w.Bits(3, 2); // reserved type
    ASSERT_EQ(2, DecodeWithDouble(w.Finish()));
    EXPECT_TRUE(Double.output.empty());
}

TEST_F(Decoder, TablesReleasedWhenRunIsAbandoned) {
    // The engine leaves the decoder by an exception from NextInputByte (read error, cancel) or
    // FlushOutput (write error); the tables held by the block at that moment must be freed.
    Bytes data = TextLikeBytes(100000, 9);
    Bytes stream = DeflateFixed(data);
    for (long at : {5L, 200L, 5000L, static_cast<long>(stream.size()) - 1}) {
        Double.throwOnInputByte = at;
        EXPECT_THROW(DecodeWithDouble(stream), DoubleAbort) << "input byte " << at;
        EXPECT_EQ(0, Double.liveTables) << "input byte " << at;
    }
    Double.throwOnInputByte = -1;
    for (long flush : {0L, 2L}) {
        Double.throwOnFlush = flush;
        EXPECT_THROW(DecodeWithDouble(stream), DoubleAbort) << "flush " << flush;
        EXPECT_EQ(0, Double.liveTables) << "flush " << flush;
    }
    Double.throwOnFlush = -1;
    ASSERT_EQ(0, DecodeWithDouble(stream));
    EXPECT_EQ(data, Double.output);
}

TEST_F(Decoder, TableAllocationFailureGivesResult3) {
    // The fixed block builds 105 literal/length tables and then the distance table.
    BitWriter w;
    BlockWriter b(w);
    b.BeginFixed(true);
    b.Literal('a');
    b.End();
    Bytes stream = w.Finish();
    for (long n : {0L, 3L, 104L, 105L}) {
        testing::internal::CaptureStderr();
        Double.failAllocation = n;
        Double.allocations = 0;
        EXPECT_EQ(3, DecodeWithDouble(stream)) << "allocation " << n;
        EXPECT_EQ(std::string("\n*** inflate out of memory *** "),
                  testing::internal::GetCapturedStderr())
            << "allocation " << n;
        EXPECT_EQ(0, Double.liveTables) << "allocation " << n;
    }
}

TEST_F(Decoder, ArchiveWriterStreamsRoundTrip) {
    // The writer's own fixed-code encoder, and whatever DeflateRaw uses in this build (zlib, or
    // without it the writer's stored blocks at level 0 and fixed codes above).
    for (size_t size : {0u, 1u, 1000u, 32768u, 32769u, 200000u}) {
        for (uint32_t seed : {1u, 2u}) {
            Bytes data = seed == 1 ? TextLikeBytes(size, seed) : RandomBytes(size, seed);
            ASSERT_EQ(0, DecodeWithDouble(DeflateFixed(data))) << size;
            EXPECT_EQ(data, Double.output) << size;
            for (int level : {0, 6}) {
                ASSERT_EQ(0, DecodeWithDouble(DeflateRaw(data, level))) << size << " " << level;
                EXPECT_EQ(data, Double.output) << size << " level " << level;
            }
        }
    }
}

#ifdef CX_TEST_WITH_ZLIB
Bytes Repeat(const std::string& text, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
}

TEST_F(Decoder, ZlibStreamsAtEveryLevelAndStrategy) {
    struct Input {
        const char* name;
        Bytes data;
    };
    std::vector<Input> inputs = {
        {"empty", {}},
        {"text 1 KB", TextLikeBytes(1000, 11)},
        {"text 300 KB", TextLikeBytes(300000, 12)},
        {"random 70 KB", RandomBytes(70000, 13)},
        {"runs", Repeat("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 5000)},
    };
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const Input& in : inputs) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                if (strategy != Z_DEFAULT_STRATEGY && level != 6) continue;
                Bytes stream = DeflateRaw(in.data, level, strategy);
                ASSERT_EQ(0, DecodeWithDouble(stream))
                    << in.name << " level " << level << " strategy " << strategy;
                EXPECT_TRUE(in.data == Double.output)
                    << in.name << " level " << level << " strategy " << strategy;
            }
        }
    }
}
#endif

} // namespace
