// The record walk: local entries in file order, the central directory stepped over, the end
// record as the last thing read, the forward search after an unrecognised signature, and the
// refusals of records that cannot be read safely.
#include "tests/unit/engine_test_support.h"

#include <functional>

namespace {

// One row of the walk table: how to build an archive, where the run starts in it, and what must be
// true afterwards. A row with a refusal can still list files in written, because entries completed
// before the refused record stay on disk.
struct WalkCase {
    const char* what;
    // Built when the row is run, not when the table is made. The lambdas capture the test's byte
    // vectors by reference, so a row must not outlive the test body that defines them.
    std::function<Bytes()> archive;
    // Goes into options.ArchiveOffset. It need not point at a record: 500 lands inside a prefix of
    // other data and 135 inside an entry's data, and the walk has to find the next record from
    // there.
    int32_t offset;
    int32_t result;
    int message;                                        // 0: no message
    std::vector<std::pair<std::string, Bytes>> written; // files that must exist, with content
    std::vector<std::string> absent;                    // files that must not exist
};

class RecordWalk : public EngineTest {};

TEST_F(RecordWalk, WalksRecordsAndFindsTheNextOneAfterAnythingUnrecognised) {
    // Different seeds and lengths, so a file that received another entry's bytes, or the right
    // bytes cut short, fails the content comparison.
    const Bytes a = Content(300, 1), b = Content(5000, 2), c = Content(1, 3);
    WalkCase cases[] = {
        {"three stored entries, directory, end record",
         [&] {
             return StoredArchive({{"a.txt", a}, {"b.txt", b}, {"c.txt", c}});
         },
         0,
         0,
         0,
         {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}},
         {}},
        {"end record comment, then bytes that would fail if read",
         [&] {
             ZipWriter w;
             w.AddStored("a.txt", a);
             w.Finish("a comment");
             w.AddRaw({0x50, 0x4B, 0x03, 0x04, 1, 2}); // a cut local header
             return w.Archive();
         },
         0,
         0,
         0,
         {{"a.txt", a}},
         {}},
        {"garbage of several lengths between records",
         [&] {
             ZipWriter w;
             w.AddStored("a.txt", a);
             // A lone 0x50 directly before the next local header gives 50 50 4B 03 04. A search
             // that starts afresh after the mismatch at the second byte, without trying that byte
             // as a new beginning, would miss b.txt.
             w.AddRaw({0x50});
             w.AddStored("b.txt", b);
             // 0x4B is the second byte of a signature, so this run resembles a record without
             // being one. Its length, 777, is not a multiple of 4, so a search that moved four
             // bytes at a time would miss c.txt.
             w.AddRaw(Bytes(777, 0x4B));
             w.AddStored("c.txt", c);
             w.Finish();
             return w.Archive();
         },
         0,
         0,
         0,
         {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}},
         {}},
        {"descriptor without its signature",
         [&] {
             ZipWriter w;
             ZipEntry e = Entry("a.txt", a);
             // What follows a.txt's data is then a CRC and sizes with nothing to recognise them
             // by. b.txt is found only if the walk gets past those bytes.
             e.descriptor = Descriptor::WithoutSignature;
             w.Add(e);
             w.AddStored("b.txt", b);
             w.Finish();
             return w.Archive();
         },
         0,
         0,
         0,
         {{"a.txt", a}, {"b.txt", b}},
         {}},
        {"descriptor with its signature",
         [&] {
             ZipWriter w;
             ZipEntry e = Entry("a.txt", a);
             e.descriptor = Descriptor::WithSignature;
             w.Add(e);
             w.AddStored("b.txt", b);
             w.Finish();
             return w.Archive();
         },
         0,
         0,
         0,
         {{"a.txt", a}, {"b.txt", b}},
         {}},
        {"offset into a prefix of other data",
         [&] {
             ZipWriter w;
             // The offset of 500 leaves 500 bytes of 0xEE ahead of a.txt's header, so the first
             // signature read cannot match and the search has to cross the rest.
             w.AddRaw(Bytes(1000, 0xEE));
             w.AddStored("a.txt", a);
             w.Finish();
             return w.Archive();
         },
         500,
         0,
         0,
         {{"a.txt", a}},
         {}},
        {"offset into the first entry's data",
         [&] {
             // The start is 30 header bytes + 5 name bytes + 100 = 135, which is inside a.txt's
             // 300 data bytes. Its header lies behind the start, so a.txt must not appear, while
             // b.txt's header at 335 is still ahead.
             return StoredArchive({{"a.txt", a}, {"b.txt", b}});
         },
         30 + 5 + 100,
         0,
         0,
         {{"b.txt", b}},
         {"a.txt"}},
        {"no known signature at all",
         [&] { return Content(3000, 9); },
         0,
         ResultError,
         MsgBadHeader,
         {},
         {}},
        {"archive cut in the middle of a name",
         [&] {
             Bytes all = StoredArchive({{"a.txt", a}, {"long-name.txt", b}});
             // The second local header begins at 30 + 5 + 300 = 335. Keeping 34 bytes from there,
             // 369 in all, leaves that header whole but only 4 of the 13 name bytes, so it is the
             // read of the name that falls short.
             size_t second = 30 + 5 + a.size();
             all.resize(second + 30 + 4);
             return all;
         },
         0,
         ResultError,
         MsgReadFailed,
         {{"a.txt", a}},
         {}},
        {"empty file", [&] { return Bytes{}; }, 0, ResultError, MsgReadFailed, {}, {}},
        {"folder entry and empty name are stepped over",
         [&] {
             ZipWriter w;
             // The trailing separator marks a folder entry. The row expects no "docs" in the
             // output, which shows that stepping over it does not create the folder either.
             w.AddStored("docs/", {});
             // Has no name but does carry one data byte, which must be passed over too for the
             // next header to be reached.
             w.AddStored("", c);
             w.AddStored("docs/a.txt", a);
             w.Finish();
             return w.Archive();
         },
         0,
         0,
         0,
         {{"a.txt", a}},
         {"docs"}},
        {"streamed empty entry, descriptor right after the header",
         [&] {
             ZipWriter w;
             ZipEntry e = Entry("empty.txt", {});
             e.descriptor = Descriptor::WithSignature;
             // Zero sizes in the header are also the true ones here, so the descriptor starts
             // straight after the name. The two entries cover both descriptor forms, and each must
             // still give an empty file.
             e.zeroSizesInHeader = true;
             w.Add(e);
             ZipEntry f = Entry("empty2.txt", {});
             f.descriptor = Descriptor::WithoutSignature;
             f.zeroSizesInHeader = true;
             w.Add(f);
             w.AddStored("b.txt", b);
             w.Finish();
             return w.Archive();
         },
         0,
         0,
         0,
         {{"empty.txt", {}}, {"empty2.txt", {}}, {"b.txt", b}},
         {}},
        {"streamed entry that carries data is refused",
         [&] {
             ZipWriter w;
             w.AddStored("a.txt", a);
             ZipEntry e = Entry("streamed.txt", b);
             e.descriptor = Descriptor::WithSignature;
             // The header says 0 while 5000 bytes follow, and the real sizes come only after the
             // data. The entry must be refused instead of being written as an empty file, and
             // a.txt from before it stays.
             e.zeroSizesInHeader = true;
             w.Add(e);
             w.Finish();
             return w.Archive();
         },
         0,
         ResultError,
         MsgBadHeader,
         {{"a.txt", a}},
         {"streamed.txt"}},
        {"skipped entry of 2^31 bytes or more cannot move the walk backwards",
         [&] {
             ZipWriter w;
             w.AddStored("a.txt", a);
             // A name ending in a separator is skipped, not extracted, so the size is used as a
             // distance to move. The data starts at 335 + 30 + 4 = 369; a move of -256 would land
             // at 113, inside a.txt, and a search from there would meet this same header at 335
             // again without end.
             ZipEntry e = Entry("dir/", c);
             e.compressedSizeOverride = 0xFFFFFF00u; // -256 as a signed move
             w.Add(e);
             w.Finish();
             return w.Archive();
         },
         0,
         ResultError,
         MsgBadHeader,
         {{"a.txt", a}},
         {}},
        {"encrypted entry shorter than its 12-byte header",
         [&] {
             ZipWriter w;
             ZipEntry e = Entry("x.txt", c);
             // Decryption uses up 12 bytes before the first data byte. With a length of 1, taking
             // off 12 would go below zero, so the entry has to be refused before x.txt is created.
             e.extraFlags = 1; // marked encrypted, but only 1 byte of data
             w.Add(e);
             w.Finish();
             return w.Archive();
         },
         0,
         ResultError,
         MsgBadHeader,
         {},
         {"x.txt"}},
    };
    // This c hides the Bytes c above. The lambdas in the table were bound to the outer one, so
    // they are not affected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteArchive(c.archive(), std::string("walk") + ".zip");
        ExtractOptions options = WritingRun(path);
        options.ArchiveOffset = c.offset;
        TestHost host;
        // Turns a walk that goes round in circles into a failed expectation instead of a test that
        // hangs.
        host.readLimit = 10000;
        // Run returns 1 for refused archives as well. The outcome of a run that took place is in
        // options.Result.
        EXPECT_EQ(Run(host, options), 1);
        EXPECT_FALSE(host.readLimitHit);
        EXPECT_EQ(options.Result, c.result);
        if (c.message == 0) {
            // front() is evaluated only when the expectation fails, which means that boxes has an
            // element. Moved out of the failure message it would be undefined on an empty vector.
            EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
        } else {
            ASSERT_EQ(host.boxes.size(), 1u);
            // The message is identified by the last string id the host was asked to load, so the
            // row does not depend on the wording.
            ASSERT_FALSE(host.loadedIds.empty());
            EXPECT_EQ(host.loadedIds.back(), c.message);
        }
        for (const auto& [name, data] : c.written) {
            auto got = ReadOut(name);
            ASSERT_TRUE(got.has_value()) << name;
            EXPECT_EQ(*got, data) << name;
        }
        for (const auto& name : c.absent) EXPECT_FALSE(ExistsInOut(name)) << name;
        EXPECT_EQ(host.openFiles, 0);
        EXPECT_EQ(host.heldBlocks, 0);
        // Many rows write a.txt with the same content. Without this a file left by one row would
        // satisfy the next row's check, or break its absent list.
        for (const auto& [name, data] : c.written) std::remove(InOut(name).c_str());
    }
}

TEST_F(RecordWalk, ReadFailureNamesTheArchiveAsTheCallerGaveIt) {
    Bytes cut = StoredArchive({{"a.txt", Content(100)}});
    // Keeps the signature but ends inside the 30-byte local header, so the archive opens and the
    // failure comes from a read.
    cut.resize(20);
    // The engine opens "noextension.ZIP" (or "noextension" when the folder's name has a dot):
    // both hold the cut archive, and the message must name the path as given.
    std::string path = WriteArchive(cut, "noextension");
    WriteArchive(cut, "noextension.ZIP");
    ExtractOptions options = WritingRun(path);
    TestHost host;
    Run(host, options);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, ExpectedMessage(MsgReadFailed, path.c_str()));
}

TEST_F(RecordWalk, ArchivePathWithoutAnyDotGetsTheZipExtension) {
    Bytes archive = StoredArchive({{"a.txt", Content(10)}});
    // A dot anywhere in the path counts, folders included. With one in the temporary folder's name
    // no extension would be added, and the first two rows would expect the wrong thing.
    if (Root().find('.') != std::string::npos) GTEST_SKIP() << "temporary folder has a dot";
    struct {
        const char* file;   // written
        const char* folder; // created first, or nullptr
        const char* asked;  // given as ArchivePath
        int32_t result;
    } cases[] = {
        {"plain.ZIP", nullptr, "plain", 0},         // ".ZIP" is added
        {"plain2", nullptr, "plain2", ResultError}, // only plain2.ZIP would be opened
        {"d.x/arch", "d.x", "d.x/arch", 0},         // a dot in a folder name counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        if (c.folder != nullptr) MakeFolder(Below(c.folder));
        WriteArchive(archive, c.file);
        std::string asked = Below(c.asked);
        ExtractOptions options = WritingRun(asked);
        TestHost host;
        Run(host, options);
        EXPECT_EQ(options.Result, c.result);
        if (c.result != 0) {
            ASSERT_EQ(host.boxes.size(), 1u);
            // A failed open names the path with .ZIP added, unlike the read failure in the test
            // above, which names the path as it was given.
            EXPECT_EQ(host.boxes[0].text, ExpectedMessage(MsgCannotOpen, (asked + ".ZIP").c_str()));
        }
    }
}

TEST_F(RecordWalk, StoredNamesAndPathsTooLongForTheBuffersEndTheRunNamingThePathCut) {
    // A 300-byte name is too long by itself, whatever the output folder. first.txt is stored ahead
    // of it to show that entries already written are kept.
    std::string longName(300, 'n');
    ZipWriter w;
    w.AddStored("first.txt", Content(10));
    w.AddStored(longName, Content(10));
    w.Finish();
    std::string path = WriteArchive(w.Archive());
    ExtractOptions options = WritingRun(path);
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, ResultError);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.loadedIds.back(), MsgCannotCreate);
    EXPECT_LT(host.boxes[0].text.size(), MessageCapacity);
    EXPECT_TRUE(ExistsInOut("first.txt"));

    // An output folder and name that together pass 263 bytes.
    std::string deep = Out();
    // Here each part is shorter than 263 bytes and only the sum is too long: a separator, 80
    // folder bytes, another separator and 200 name bytes make 282 before Out() is even counted.
    std::string name(200, 'm');
    ZipWriter v;
    v.AddStored(name, Content(10));
    v.Finish();
    path = WriteArchive(v.Archive(), "b.zip");
    std::string longDir = deep + std::string(1, '/') + std::string(80, 'd');
    ExtractOptions second = OptionsFor(path, longDir.c_str());
    TestHost host2;
    Run(host2, second);
    EXPECT_EQ(second.Result, ResultError);
    ASSERT_EQ(host2.boxes.size(), 1u);
    EXPECT_EQ(host2.loadedIds.back(), MsgCannotCreate);
    // The length is refused before the host is asked to create anything, so no file under a
    // shortened path can appear.
    EXPECT_TRUE(host2.created.empty());
    EXPECT_LT(host2.boxes[0].text.size(), MessageCapacity);
}

} // namespace
