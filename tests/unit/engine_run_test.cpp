// The extraction run as a whole: passwords, block boundaries, progress figures, cancel, the
// refusal of a second run, a failure in every place the engine allocates, reads, writes or
// creates, CRC checking, unknown methods, damaged deflate data, file times and message bounds.
#include "tests/unit/engine_test_support.h"

#include <cstring>

namespace {

class Run_ : public EngineTest {};

// Each archive starts with an entry that has no password, so every row also shows that a password
// failure stops the run at the encrypted entry and keeps what was written before it.
TEST_F(Run_, PasswordCheckAcceptsTheRightOneAndNamesWhatWentWrong) {
    const Bytes plain = Content(40000, 4), first = Content(10, 5);
    struct {
        const char* what;
        // Decides which value the password is checked against: with a descriptor the time field
        // stands in for the CRC, since the CRC is not known when the header is written. Both ways
        // need a row that succeeds.
        Descriptor descriptor;
        uint16_t method;
        int usePassword;
        const char* password; // given in the options
        bool noPasswordAtAll; // the active password is none
        int32_t result;
        // These texts are compared as they stand, not through ExpectedMessage as the numbered
        // messages are.
        const char* box; // literal text, or nullptr
    } cases[] = {
        {"right password, stored", Descriptor::None, 0, 1, "pw", false, 0, nullptr},
        {"right password, deflated, descriptor (time byte checked)", Descriptor::WithSignature, 8,
         1, "pw", false, 0, nullptr},
        {"wrong password", Descriptor::None, 0, 1, "wrong", false, ResultError,
         "INCORRECT PASSWORD"},
        {"built-in password is not the entry's", Descriptor::None, 0, 0, nullptr, false,
         ResultError, "INCORRECT PASSWORD"},
        {"no password at all", Descriptor::None, 0, 0, nullptr, true, ResultError, "NO PASSWORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter w;
        w.Add(Entry("first.txt", first));
        ZipEntry e = Entry("secret.txt", plain, c.method);
        e.password = "pw";
        e.descriptor = c.descriptor;
        w.Add(e);
        w.Finish();
        std::string path = WriteArchive(w.Archive());
        // A secret.txt decoded by an earlier row would make the check that it was not created
        // fail.
        std::remove(InOut("secret.txt").c_str());
        ExtractOptions options = WritingRun(path);
        options.CheckCrc = 1;
        options.UsePassword = c.usePassword;
        options.Password = c.password;
        // Has to come after the options are built and before Run. With UsePassword 0 the run falls
        // back on State.ActivePassword, so clearing it is what produces the "no password" case.
        if (c.noPasswordAtAll) State.ActivePassword = nullptr;
        TestHost host;
        Run(host, options);
        // State outlives the run. Without the reset, a password set or cleared by one row would
        // still be in force for the next.
        ResetActivePassword();
        EXPECT_EQ(options.Result, c.result);
        EXPECT_EQ(ReadOut("first.txt"), first);
        if (c.box == nullptr) {
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_EQ(ReadOut("secret.txt"), plain);
        } else {
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text, c.box);
            EXPECT_FALSE(ExistsInOut("secret.txt")); // never created
            // The one create is first.txt. The password is checked before the output file is
            // created, so a file already there under the entry's name would not be lost to a wrong
            // password.
            EXPECT_EQ(host.created.size(), 1u);
        }
    }
}

TEST_F(Run_, TheBuiltInPasswordOpensEntriesEncryptedWithIt) {
    ZipWriter w;
    ZipEntry e = Entry("payload.bin", Content(3000, 8), 8);
    // The test itself sets neither Password nor UsePassword, so the entry can be read only through
    // the password that is in force by default.
    e.password = std::string(ArchivePassword);
    w.Add(e);
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, 0);
    EXPECT_EQ(ReadOut("payload.bin"), e.data);
}

// A block is 28672 bytes. The sizes sit on and beside its edges: 28672 still fits one block, 28673
// needs a second for its last byte, and 28672 * 3 must give three blocks with no empty fourth.
TEST_F(Run_, BlockBoundariesAreReadAndWrittenWhole) {
    struct {
        size_t size;
        // Holds for stored entries only. With deflate the number of reads follows from the
        // compressed length, so the test leaves it unchecked there and compares just the writes.
        int reads;  // data blocks read (not counting record reads)
        int writes; // output blocks written
    } cases[] = {{0, 0, 0},     {1, 1, 1},     {28671, 1, 1},    {28672, 1, 1},
                 {28673, 2, 2}, {32768, 2, 2}, {28672 * 3, 3, 3}};
    for (const auto& c : cases) {
        for (uint16_t method : {0, 8}) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes, method " + std::to_string(method));
            // Random bytes hardly shrink, so the deflated form is about as long as the data and
            // also has to be read across block boundaries.
            Bytes data = RandomBytes(c.size, static_cast<uint32_t>(c.size) + 1);
            ZipWriter w;
            w.Add(Entry("block.bin", data, method));
            w.Finish();
            ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
            options.CheckCrc = 1;
            TestHost host;
            Run(host, options);
            EXPECT_EQ(options.Result, 0);
            EXPECT_EQ(ReadOut("block.bin"), data);
            EXPECT_EQ(host.calls[int(HostCall::Write)], c.writes);
            if (method == 0) {
                // Reads: the signature, header and name of the entry, the data blocks, then the
                // central record (4 + 42 + name) and the end record (4 + 18).
                EXPECT_EQ(host.calls[int(HostCall::Read)], 3 + c.reads + 3 + 2);
            }
        }
    }
}

// Each entry sends one figure when it starts, whether or not it has changed, and after that a
// figure is sent only when the count of whole 10240-byte units grows. The count runs on over the
// entries and is not reset.
TEST_F(Run_, ProgressCountsDataBytesOnlyWithAForcedStepPerEntry) {
    ZipWriter w;
    w.Add(Entry("one.bin", Content(25000, 1)));
    w.Add(Entry("two.bin", Content(100, 2)));
    w.Add(Entry("three.bin", Content(30000, 3)));
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, 0);
    // one: forced 0, then 25000 bytes read -> 2; two: forced 2 (25100 bytes, < 2 units more);
    // three: forced 2, 28672 bytes -> 5 (53772 / 10240), then 1328 more bytes stay unreported.
    EXPECT_EQ(host.progress, (std::vector<unsigned>{0, 2, 2, 2, 5}));
    EXPECT_EQ(host.setFiles, (std::vector<std::string>{"one.bin", "two.bin", "three.bin"}));
}

TEST_F(Run_, CancelDeletesThePartialFileKeepsEarlierOnesAndShowsNothing) {
    ZipWriter w;
    w.Add(Entry("done.bin", Content(500, 1)));
    // 120000 bytes take five blocks, so the run can be stopped midway. The figures are 0 for
    // done.bin, 0 at this entry's start, 2 after 29172 bytes and 5 after 57844; the fourth one
    // triggers the cancel.
    w.Add(Entry("partial.bin", Content(120000, 2)));
    w.Add(Entry("never.bin", Content(10, 3)));
    w.Finish();
    std::string path = WriteArchive(w.Archive());
    struct {
        const char* what;
        // The two routes are tested apart because either one alone must stop the run.
        bool byReply; // the progress reply says cancelled; otherwise the queue drain does
    } cases[] = {{"reply to PDM_PROGRESS", true}, {"CancelRequested seen by the drain", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second row would otherwise find done.bin from the first and pass its check without
        // having written it.
        for (auto name : {"done.bin", "partial.bin", "never.bin"}) std::remove(InOut(name).c_str());
        ExtractOptions options = WritingRun(path);
        TestHost host;
        // Cancel at the second figure after partial.bin started (some of it is written).
        auto cancelNow = [&host] { return host.setFiles.size() == 2 && host.progress.size() >= 4; };
        if (c.byReply)
            host.onProgress = [&](unsigned) -> intptr_t { return cancelNow() ? 1 : 0; };
        else
            host.onDrain = [&] { return cancelNow() ? 1 : 0; };
        // A cancelled run still returns 1. It differs from a failed one in having ResultCancelled
        // and in showing no message box.
        EXPECT_EQ(Run(host, options), 1);
        EXPECT_EQ(options.Result, ResultCancelled);
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_TRUE(ExistsInOut("done.bin"));
        EXPECT_FALSE(ExistsInOut("partial.bin"));
        EXPECT_FALSE(ExistsInOut("never.bin"));
        // One write belongs to done.bin, so at least one more went to partial.bin. This proves
        // that the missing file was deleted and not merely never started.
        EXPECT_GE(host.calls[int(HostCall::Write)], 1 + 1); // partial.bin was being written
        EXPECT_EQ(host.openFiles, 0);
        EXPECT_EQ(host.heldBlocks, 0);
    }
}

// The inner call is made from the progress callback, while the outer run is still in the middle of
// its entry. It must return 0 and change nothing, neither its own options nor the outer run.
TEST_F(Run_, ASecondRunFromInsideARunIsRefusedAndTheFirstGoesOn) {
    ZipWriter w;
    w.Add(Entry("a.bin", Content(30000, 1)));
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    ExtractOptions inner = {};
    inner.ArchivePath = "does-not-matter.zip";
    inner.Result = 7; // must stay untouched
    // Starts at a value the engine is not expected to return, so the test also fails if the
    // callback is never reached.
    int innerReturned = -1;
    TestHost host;
    host.onProgress = [&](unsigned) -> intptr_t {
        // Goes to the engine directly and not through Run, whose return value of 1 for a run that
        // took place is what the 0 here is set against.
        innerReturned = ExtractArchive(&inner);
        return 0;
    };
    EXPECT_EQ(Run(host, options), 1);
    EXPECT_EQ(innerReturned, 0);
    EXPECT_EQ(inner.Result, 7);
    EXPECT_EQ(options.Result, 0);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(ReadOut("a.bin"), Content(30000, 1));
}

// SQLite-style: fail the first call of a kind, then the second, and so on until a run gets
// through; every failed run shows exactly one message, ends with ResultError, leaves nothing
// held or open and no partial file, and keeps the entries completed before the failure.
TEST_F(Run_, AFailureAnywhereShowsOneMessageAndReleasesEverything) {
    // 70000 bytes make three blocks, so failures can strike before, between and after the writes
    // of one file. The small entry is deflated and encrypted, which brings the password copy and
    // the decoder into play.
    const Bytes big = Content(70000, 1), small = Content(3000, 2);
    ZipWriter w;
    w.Add(Entry("big.bin", big, 0));
    ZipEntry packed = Entry("small.bin", small, 8);
    packed.password = "pw";
    w.Add(packed);
    w.Finish();
    std::string path = WriteArchive(w.Archive());
    struct {
        HostCall kind;
        int message;
    } kinds[] = {{HostCall::Allocate, MsgNoMemory},
                 {HostCall::Open, MsgCannotOpen},
                 {HostCall::Read, MsgReadFailed},
                 {HostCall::Create, MsgCannotCreate},
                 {HostCall::Write, MsgWriteFailed}};
    for (const auto& k : kinds) {
        int failures = 0;
        // The loop ends by the break below, once a run makes fewer than n calls of the kind. For
        // Write, big.bin takes three and small.bin one, so n = 1 to 4 fail and n = 5 gets through.
        // The bound of 100 only stops a loop that never gets there.
        for (int n = 1; n < 100; ++n) {
            SCOPED_TRACE("kind " + std::to_string(int(k.kind)) + ", call " + std::to_string(n));
            std::remove(InOut("big.bin").c_str());
            std::remove(InOut("small.bin").c_str());
            ExtractOptions options = WritingRun(path);
            options.UsePassword = 1;
            options.Password = "pw";
            options.CheckCrc = 1;
            // A fresh host for each n, so that its call counts start at zero and failAt means the
            // n-th call of this run.
            TestHost host;
            host.failKind = k.kind;
            host.failAt = n;
            EXPECT_EQ(Run(host, options), 1);
            EXPECT_EQ(host.openFiles, 0);
            // Only the password copy, which stays in force after the run, may still be held.
            EXPECT_LE(host.heldBlocks, 1);
            {
                // The password copy was counted by this host, so the host has to be in place again
                // while the copy is released. Otherwise heldBlocks would not come down to 0.
                ScopedTestHost scope(host);
                ResetActivePassword();
            }
            EXPECT_EQ(host.heldBlocks, 0);
            // False means that the n-th call was never made, so nothing was injected and the run
            // must have succeeded in full.
            if (!host.failed) {
                EXPECT_EQ(options.Result, 0);
                EXPECT_TRUE(host.boxes.empty());
                EXPECT_EQ(ReadOut("big.bin"), big);
                EXPECT_EQ(ReadOut("small.bin"), small);
                break;
            }
            ++failures;
            EXPECT_EQ(options.Result, ResultError);
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.loadedIds.back(), k.message);
            // A file is either complete or gone.
            auto bigOut = ReadOut("big.bin");
            // Absence is accepted because it depends on n: a failure within big.bin leaves neither
            // file, one within small.bin leaves big.bin whole.
            if (bigOut) {
                EXPECT_EQ(*bigOut, big);
            }
            auto smallOut = ReadOut("small.bin");
            if (smallOut) {
                EXPECT_EQ(*smallOut, small);
            }
        }
        // Guards against a test that proves nothing: if the host never failed a kind, the first
        // run would succeed, the loop would end at n = 1, and all the checks on failure would be
        // skipped.
        EXPECT_GT(failures, 0) << "kind " << int(k.kind) << " never failed";
    }
    // After all that, a plain run works (Busy is clear, buffers come afresh).
    ExtractOptions options = WritingRun(path);
    options.UsePassword = 1;
    options.Password = "pw";
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, 0);
}

TEST_F(Run_, CrcMismatchIsReportedOnlyWhenCheckCrcIsOne) {
    const Bytes data = Content(1000, 1);
    ZipWriter w;
    ZipEntry e = Entry("bad.bin", data, 8);
    // Replaces the stored CRC only. The data decodes without error, so the comparison of CRCs is
    // the one thing that can object.
    e.crcOverride = 0x0BADC0DEu;
    w.Add(e);
    w.Finish();
    std::string path = WriteArchive(w.Archive());
    uint32_t real = ZipCrc32(data);
    // The value 2 is there to show that the engine compares with 1 and does not just test for
    // non-zero.
    for (uint16_t check : {0, 1, 2}) {
        for (bool testOnly : {false, true}) {
            SCOPED_TRACE("CheckCrc " + std::to_string(check) + (testOnly ? ", test only" : ""));
            std::remove(InOut("bad.bin").c_str());
            // No output folder means a test-only run, which decodes and checks but creates
            // nothing.
            ExtractOptions options = OptionsFor(path, testOnly ? nullptr : Out().c_str());
            options.CheckCrc = check;
            TestHost host;
            Run(host, options);
            if (check == 1) {
                EXPECT_EQ(options.Result, ResultError);
                ASSERT_EQ(host.boxes.size(), 1u);
                // The message names the file that was written, as a full path with backslashes. A
                // test-only run has no such file and gives the stored name.
                std::string name = testOnly ? "bad.bin" : Backslashed(InOut("bad.bin"));
                char computed[16];
                std::snprintf(computed, sizeof computed, "%08x", real);
                EXPECT_EQ(host.boxes[0].text,
                          ExpectedMessage(MsgBadCrc, name.c_str(), static_cast<unsigned long>(real),
                                          0x0BADC0DEul));
                // A check that does not go through ExpectedMessage: the computed CRC must appear
                // as eight lowercase hex digits with leading zeros.
                EXPECT_NE(host.boxes[0].text.find(computed), std::string::npos);
            } else {
                EXPECT_EQ(options.Result, 0);
                EXPECT_TRUE(host.boxes.empty());
            }
            // The file is complete and stays, reported or not.
            if (!testOnly) {
                // A CRC mismatch is found after the last block, and the file is kept. Cancelling
                // and undecodable data delete it.
                EXPECT_EQ(ReadOut("bad.bin"), data);
            }
            if (testOnly) {
                EXPECT_TRUE(host.created.empty());
            }
        }
    }
}

TEST_F(Run_, UnknownMethodLeavesAnExistingFileUntouched) {
    const Bytes before = Content(77, 9);
    // The method has to be checked before the output is created, since creating it would empty a
    // file that is already there. The 77 bytes differ from the entry's 500, so any overwrite
    // shows.
    ASSERT_TRUE(WriteBytesToFile(InOut("x.bin"), before));
    ZipWriter w;
    w.Add(Entry("x.bin", Content(500, 1), 6));
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, ResultError);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, ExpectedMessage(MsgUnknownMethod));
    EXPECT_EQ(ReadOut("x.bin"), before);
    EXPECT_TRUE(host.created.empty());
}

TEST_F(Run_, DeflateDataThatDoesNotDecodeIsNeverASilentSuccess) {
    const Bytes data = Content(50000, 1);
    Bytes good = DeflateRaw(data);
    struct {
        const char* what;
        // Used in place of the deflated data. In the first row the low three bits of 0x07 are the
        // final-block flag and type 3, which is reserved. In the second a stored block gives its
        // length as 5 and the complement as 0, where FFFA would be right.
        Bytes raw;
    } cases[] = {
        {"reserved block type", {0x07, 0x00}},
        {"stored block with a bad complement", {0x01, 0x05, 0x00, 0x00, 0x00}},
        {"stream cut short", Bytes(good.begin(), good.begin() + good.size() / 2)},
    };
    for (const auto& c : cases) {
        // Run with CheckCrc 0 as well, because the error has to come from the decoder and must not
        // depend on the CRC comparison being switched on.
        for (uint16_t check : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", CheckCrc " + std::to_string(check));
            ZipWriter w;
            w.Add(Entry("ok.txt", Content(10, 2)));
            ZipEntry e = Entry("broken.bin", data, 8);
            e.rawData = c.raw;
            w.Add(e);
            w.Finish();
            std::remove(InOut("broken.bin").c_str());
            ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
            options.CheckCrc = check;
            TestHost host;
            Run(host, options);
            EXPECT_EQ(options.Result, ResultError);
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text,
                      ExpectedMessage(MsgBadCompressed, Backslashed(InOut("broken.bin")).c_str()));
            // The stream cut in half can yield output before it fails, so this also covers a file
            // that was partly written.
            EXPECT_FALSE(ExistsInOut("broken.bin"));
            EXPECT_TRUE(ExistsInOut("ok.txt"));
        }
    }
}

TEST_F(Run_, FilesCarryTheEntryTimeAsLocalTimeOrTheTimeTheyWereWritten) {
    ZipWriter w;
    ZipEntry dated = Entry("dated.txt", Content(10, 1));
    dated.dosDate = static_cast<uint16_t>(((2019 - 1980) << 9) | (7 << 5) | 14); // 2019-07-14
    // DOS times count seconds in steps of two. 34 is even and is stored as 17, so it comes back
    // unchanged; an odd second would not.
    dated.dosTime = static_cast<uint16_t>((15 << 11) | (26 << 5) | (34 / 2));    // 15:26:34
    w.Add(dated);
    // Each value fits its bit field but is no real date or time: four bits hold month 13, five
    // bits hold hour 24 and six bits hold minute 60. The engine has to notice this and leave the
    // file with the time of writing.
    struct {
        const char* name;
        uint16_t date, time;
    } invalid[] = {
        {"day0.txt", 0, 0},                                                   // day 0, month 0
        {"month13.txt", static_cast<uint16_t>((40 << 9) | (13 << 5) | 1), 0}, // month 13
        {"hour24.txt", dated.dosDate, static_cast<uint16_t>(24 << 11)},       // hour 24
        {"minute60.txt", dated.dosDate, static_cast<uint16_t>(60 << 5)},      // minute 60
    };
    for (const auto& i : invalid) {
        ZipEntry e = Entry(i.name, Content(10, 2));
        e.dosDate = i.date;
        e.dosTime = i.time;
        w.Add(e);
    }
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    TestHost host;
    long long before = NowSeconds();
    Run(host, options);
    long long after = NowSeconds();
    EXPECT_EQ(options.Result, 0);
    auto stamp = FileDosStamp(InOut("dated.txt"));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->date, dated.dosDate);
    EXPECT_EQ(stamp->time, dated.dosTime);
    for (const auto& i : invalid) {
        auto written = FileWriteSeconds(InOut(i.name));
        ASSERT_TRUE(written.has_value()) << i.name;
        // Two seconds of slack on both sides allow for file times that are coarser than the clock
        // read before and after the run.
        EXPECT_GE(*written, before - 2) << i.name;
        EXPECT_LE(*written, after + 2) << i.name;
    }
}

TEST_F(Run_, MessagesAreCutToTheirBufferAndOwnedByTheProgressWindow) {
    // An output path near the limit makes message 1033 longer than MessageText.
    // (250 bytes: a path Win32 can still create, in a message longer than MessageText.)
    std::string name(250 - Out().size() - 1, 'q');
    ZipWriter w;
    // Out(), a separator and the name come to 250 bytes; with an Out() of 40 the name has 209.
    // This needs an Out() shorter than 250 bytes, or the unsigned length would wrap.
    ZipEntry e = Entry(name, Content(10, 1));
    e.crcOverride = 1;
    w.Add(e);
    w.Finish();
    ExtractOptions options = WritingRun(WriteArchive(w.Archive()));
    options.CheckCrc = 1;
    // Only its address matters: it stands in for a window handle, so that the owner of the message
    // box can be recognised.
    int cookie = 0;
    options.ProgressWindow = &cookie;
    TestHost host;
    Run(host, options);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].owner, &cookie);
    std::string full = ExpectedMessage(MsgBadCrc, Backslashed(InOut(name)).c_str(),
                                       static_cast<unsigned long>(ZipCrc32(e.data)), 1ul);
    // If the full message fitted the buffer, the comparisons below would say nothing about
    // cutting, so that is ruled out first.
    ASSERT_GT(full.size(), MessageCapacity - 1);
    // One byte of the capacity goes to the terminating zero.
    EXPECT_EQ(host.boxes[0].text.size(), MessageCapacity - 1);
    EXPECT_EQ(host.boxes[0].text, full.substr(0, MessageCapacity - 1));
}

} // namespace
