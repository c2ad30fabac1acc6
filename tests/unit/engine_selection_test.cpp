// Entry selection: which entries a run writes, and under which path. Names with double-byte
// characters whose second byte is 0x5C must never be cut at that byte.
#include "tests/unit/engine_test_support.h"

#include <cstdlib>
#include <cstring>

namespace {

TEST(EntrySelection, BaseNameIsTheTextAfterTheLastSeparator) {
    // The rows with 功 tell a search by character from one by byte. Going by bytes, the 0x5C that
    // ends the name would be taken for the last separator and the base name would come out empty.
    struct {
        std::string text;
        std::string base;
    } cases[] = {
        {"docs/sub/readme.txt", "readme.txt"},
        {"docs\\readme.txt", "readme.txt"},
        {"readme.txt", "readme.txt"},
        {"/x.txt", "/x.txt"}, // a separator in the first position does not count
        {"a/", ""},
        {"dir/" + Gong, Gong}, // 功 ends in 0x5C and is no separator
        {Gong + "/x", "x"},
        {Gong + Gong, Gong + Gong},
    };
    for (const auto& c : cases) EXPECT_EQ(BaseName(c.text.c_str()), c.base) << c.text;
}

TEST(EntrySelection, NamesThatLeadOutsideTheOutputFolder) {
    // A ".." counts only as a whole path part, so "..x" and "b.." pass. In the row with A4 the
    // letter is the second byte of a character, so the colon does not follow a drive letter. That
    // literal is in two pieces because the a would otherwise be read as part of the hex escape.
    struct {
        std::string name;
        bool outside;
    } cases[] = {
        {"../x.txt", true},
        {"a/../x.txt", true},
        {"a\\..\\x", true},
        {"..", true},
        {"c:/x.txt", true},
        {"C:x.txt", true},
        {"a/d:/x", true},
        {"..x/y", false},
        {"a/b../c", false},
        {"docs/readme", false},
        {"x.txt", false},
        {"\xA4"
         "a:",
         false}, // trail byte 'a'
        {Gong + "/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadsOutside(c.name.c_str()), c.outside) << c.name;
}

// Builds name filters for the tests and owns the nodes: they stay valid until TearDown, so a test
// can use one list for several runs and must not free any of it.
class Selection : public EngineTest {
  protected:
    // Takes the node that follows, so a list is written from the inside out and its last node gets
    // nullptr.
    NameFilterNode* Node(const std::string& name, NameFilterNode* next) {
        // The name is stored in the node itself and runs on past the declared struct. The
        // allocation adds the name's length and relies on the struct having room for the
        // terminating zero, which is copied along with it.
        auto* node =
            static_cast<NameFilterNode*>(std::calloc(1, sizeof(NameFilterNode) + name.size()));
        std::memcpy(node->Name, name.c_str(), name.size() + 1);
        node->Next = next;
        nodes_.push_back(node);
        return node;
    }
    void TearDown() override {
        // Each node is in nodes_ exactly once, so freeing by the vector and not by following Next
        // releases every one, however the lists were linked.
        for (auto* n : nodes_) std::free(n);
        EngineTest::TearDown();
    }

  private:
    std::vector<NameFilterNode*> nodes_;
};

TEST_F(Selection, KeepPathsChoosesBetweenBaseNameAndStoredFolders) {
    const Bytes a = Content(100, 1), b = Content(200, 2);
    std::string path = WriteArchive(StoredArchive({{"docs/sub/readme.txt", a}, {"\\top.txt", b}}));

    ExtractOptions flat = WritingRun(path);
    TestHost host;
    Run(host, flat);
    EXPECT_EQ(flat.Result, 0);
    EXPECT_EQ(ReadOut("readme.txt"), a);

    // With KeepPaths the folders must exist: creation fails with 1030 naming the path.
    ExtractOptions kept = WritingRun(path);
    kept.KeepPaths = 1;
    TestHost missing;
    Run(missing, kept);
    EXPECT_EQ(kept.Result, ResultError);
    ASSERT_EQ(missing.boxes.size(), 1u);
    EXPECT_EQ(
        missing.boxes[0].text,
        ExpectedMessage(MsgCannotCreate, Backslashed(Out() + "/docs/sub/readme.txt").c_str()));

    // The parent comes first because docs/sub cannot be made without it. The engine creates no
    // folders, as the failed run above has just shown.
    ASSERT_TRUE(MakeFolder(InOut("docs")));
    ASSERT_TRUE(MakeFolder(InOut("docs/sub")));
    // The same options are used again, so the ResultError from the failed run is cleared before
    // the next one.
    kept.Result = 0;
    TestHost present;
    Run(present, kept);
    EXPECT_EQ(kept.Result, 0);
    EXPECT_EQ(ReadOut("docs/sub/readme.txt"), a);
    EXPECT_EQ(ReadOut("top.txt"), b); // a leading separator is dropped
}

TEST_F(Selection, StoredNamesLeadingOutsideAreSkippedWhenPathsAreKept) {
    const Bytes a = Content(100, 1);
    // The folder has to exist. Otherwise x.txt would be missing simply because it could not be
    // created, and the test would not show that the entry was skipped.
    MakeFolder(Below("sibling"));
    std::string path =
        WriteArchive(StoredArchive({{"../sibling/x.txt", a}, {"c:/x.txt", a}, {"inside.txt", a}}));
    ExtractOptions options = WritingRun(path);
    options.KeepPaths = 1;
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, 0);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(PathExists(Below("sibling/x.txt")));
    // A name that leads outside is passed over without an attempt to create it and without an
    // error, so the run goes on to inside.txt.
    ASSERT_EQ(host.created.size(), 1u);
    EXPECT_EQ(ReadOut("inside.txt"), a);
}

TEST_F(Selection, DoubleByteNamesEndingIn5CAreNamesNotFolders) {
    const Bytes a = Content(100, 1), b = Content(50, 2);
    // 功 alone (A5 5C) is a file, not a folder entry; dir/許 has base name 許 (B3 5C).
    std::string xu = "\xB3\x5C";
    std::string path = WriteArchive(StoredArchive({{Gong, a}, {"dir/" + xu, b}}));
    ExtractOptions options = WritingRun(path);
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, 0);
    EXPECT_EQ(ReadOut(Gong), a);
    EXPECT_EQ(ReadOut(xu), b);
    ASSERT_EQ(host.setFiles.size(), 2u);
    // The name reported is the base name, found by stepping over whole characters. By bytes, 許
    // would end in a separator and leave nothing.
    EXPECT_EQ(host.setFiles[1], xu);
}

TEST_F(Selection, TwoEntriesWithOneBaseNameLeaveTheSecond) {
    const Bytes a = Content(100, 1), b = Content(70, 2);
    std::string path = WriteArchive(StoredArchive({{"x/same.txt", a}, {"y/same.txt", b}}));
    ExtractOptions options = WritingRun(path);
    TestHost host;
    Run(host, options);
    // The second file is shorter, 70 bytes after 100, so this also shows that the old content is
    // dropped and not just overwritten from the start.
    EXPECT_EQ(ReadOut("same.txt"), b);
}

TEST_F(Selection, FilterNamesFullStoredNamesIgnoringCaseInWritingRunsOnly) {
    const Bytes a = Content(100, 1), b = Content(70, 2), c = Content(30, 3);
    std::string path = WriteArchive(
        StoredArchive({{"docs\\readme.txt", a}, {"other.txt", b}, {"docs/more.txt", c}}));
    // The first node matches no entry, so the search has to go on along the list. The second
    // matches docs\readme.txt, which shows that the two separators are equal as well as upper and
    // lower case.
    NameFilterNode* filter =
        Node("nothing", Node("DOCS/README.TXT", Node("Docs/More.Txt", nullptr)));

    ExtractOptions options = WritingRun(path);
    options.NameFilter = filter;
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, 0);
    EXPECT_EQ(ReadOut("readme.txt"), a);
    // The filter is compared with the full stored name although the file is written under its base
    // name.
    EXPECT_EQ(ReadOut("more.txt"), c);
    EXPECT_FALSE(ExistsInOut("other.txt"));

    // A test-only run decodes every entry, whatever the filter says.
    ExtractOptions test = OptionsFor(path, nullptr);
    test.NameFilter = filter;
    TestHost tested;
    Run(tested, test);
    EXPECT_EQ(test.Result, 0);
    EXPECT_EQ(tested.setFiles.size(), 3u);
    EXPECT_TRUE(tested.created.empty());
}

TEST_F(Selection, SkipEmptySkipsZeroLengthEntriesOtherwiseCreatesThem) {
    std::string path = WriteArchive(StoredArchive({{"empty.txt", {}}, {"full.txt", Content(9)}}));
    for (int skip : {0, 1}) {
        SCOPED_TRACE(skip);
        // The pass with skip 0 leaves an empty.txt behind, which would make the pass with skip 1
        // fail.
        std::remove(InOut("empty.txt").c_str());
        ExtractOptions options = WritingRun(path);
        options.SkipEmpty = skip;
        TestHost host;
        Run(host, options);
        EXPECT_EQ(options.Result, 0);
        EXPECT_EQ(ExistsInOut("empty.txt"), skip == 0);
        if (skip == 0) {
            EXPECT_EQ(ReadOut("empty.txt"), Bytes{});
        }
        EXPECT_TRUE(ExistsInOut("full.txt"));
    }
}

} // namespace
