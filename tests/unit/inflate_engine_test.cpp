// The decoder inside real extraction runs: when the engine abandons a run from inside a deflated
// entry (a read that fails, a write that fails, the user's cancel, each at every place where it
// can happen), AbortExtraction's exception unwinds through the decoder and every decoding table
// it held is released.
#include "inflate/decode_table.h"
#include "tests/unit/engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

long liveTables; // decoding tables allocated and not yet released
long peakTables; // most tables held at once during the run

void* CountAllocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (p && ++liveTables > peakTables) peakTables = liveTables;
    return p;
}

void CountRelease(void* block) {
    if (block) --liveTables;
    std::free(block);
}

class DecoderInEngine : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_ = TableAllocator;
        TableAllocator = {CountAllocate, CountRelease};
        liveTables = peakTables = 0;
        // Several dynamic blocks and a fixed one, in one entry that spans many input blocks.
        ZipWriter w;
        ZipEntry e;
        e.name = "big.txt";
        e.data = TextLikeBytes(600000, 77);
        w.Add(e);
        e.name = "fixed.txt";
        e.data = TextLikeBytes(90000, 78);
        e.strategy = 4; // Z_FIXED where zlib is linked
        w.Add(e);
        w.Finish();
        archive_ = WriteArchive(w.Archive());
    }
    void TearDown() override {
        TableAllocator = saved_;
        EngineTest::TearDown();
    }

    std::string archive_;

  private:
    DecodeTableAllocator saved_{};
};

TEST_F(DecoderInEngine, CompleteRunHoldsTablesOnlyWhileDecoding) {
    TestHost host;
    ExtractOptions options = WritingRun(archive_);
    ASSERT_EQ(1, Run(host, options));
    ASSERT_EQ(0, options.Result);
    EXPECT_GT(peakTables, 1);
    EXPECT_EQ(0, liveTables);
    EXPECT_EQ(TextLikeBytes(600000, 77), ReadOut("big.txt"));
}

TEST_F(DecoderInEngine, AbandonedRunsReleaseEveryTable) {
    TestHost counting;
    ExtractOptions first = WritingRun(archive_);
    ASSERT_EQ(1, Run(counting, first));
    const int reads = counting.calls[static_cast<int>(HostCall::Read)];
    const int writes = counting.calls[static_cast<int>(HostCall::Write)];
    const size_t figures = counting.progress.size();
    ASSERT_GT(writes, 3);
    ASSERT_GT(figures, 3u);

    struct Way {
        const char* name;
        HostCall kind;
        int count;
        int32_t result;
    } ways[] = {
        {"read", HostCall::Read, reads, ResultError},
        {"write", HostCall::Write, writes, ResultError},
    };
    for (const Way& way : ways) {
        for (int at = 1; at <= way.count; ++at) {
            TestHost host;
            host.failKind = way.kind;
            host.failAt = at;
            ExtractOptions options = WritingRun(archive_);
            liveTables = 0;
            ASSERT_EQ(1, Run(host, options)) << way.name << " " << at;
            EXPECT_EQ(way.result, options.Result) << way.name << " " << at;
            EXPECT_EQ(0, liveTables) << way.name << " failing at call " << at;
        }
    }
    for (size_t at = 1; at <= figures; ++at) {
        TestHost host;
        size_t seen = 0;
        host.onProgress = [&](unsigned) -> intptr_t { return ++seen >= at ? 1 : 0; };
        ExtractOptions options = OptionsFor(archive_, nullptr);
        liveTables = 0;
        ASSERT_EQ(1, Run(host, options)) << "cancel " << at;
        EXPECT_EQ(ResultCancelled, options.Result) << "cancel at figure " << at;
        EXPECT_EQ(0, liveTables) << "cancel at figure " << at;
    }
}

} // namespace
