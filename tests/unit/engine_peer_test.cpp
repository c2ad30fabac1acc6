// Differential tests against black-box peers run at test time: archives written by Python's
// zipfile (stored and deflated, at several levels and sizes around the block boundaries)
// extract byte for byte; an archive that bsdtar writes in streaming form is refused, never
// extracted as empty files.
#include "tests/unit/engine_test_support.h"

#include <cstdlib>
#include <fstream>

namespace {

class Peers : public EngineTest {
  protected:
    // True only when the shell reports status 0, so a missing python3 or bsdtar fails the test
    // instead of skipping it. Callers wrap paths in single quotes, so a path that contains one
    // would break the command.
    bool RunTool(const std::string& command) {
        int status = std::system(command.c_str());
        return status == 0;
    }
};

TEST_F(Peers, ZipfileArchivesExtractByteForByte) {
    struct File {
        std::string name;
        Bytes data;
    };
    // The sizes sit on the edges of the engine's buffers: 28672 fills one output block exactly,
    // 28673 leaves one byte for a second, and 32768 fills the window.
    std::vector<File> files = {
        {"empty.txt", {}},
        {"one.bin", RandomBytes(1, 1)},
        {"block.bin", RandomBytes(28672, 2)},
        {"block1.bin", RandomBytes(28673, 3)},
        {"window.txt", Content(32768, 4)},
        {"prose.txt", Content(300000, 5)},
        {"noise.bin", RandomBytes(100000, 6)},
        {"runs.bin", Bytes(70000, 'a')},
    };
    MakeFolder(Below("src"));
    for (const auto& f : files)
        ASSERT_TRUE(f.data.empty() || WriteBytesToFile(Below("src/" + f.name), f.data));
    // The loop above skips the empty file, and the script packs only what it finds in src, so it
    // has to be created here.
    std::ofstream(Below("src/empty.txt")).close();
    struct {
        const char* what;
        const char* compression; // zipfile constant
        int level;
    } cases[] = {{"stored", "ZIP_STORED", 0},
                 {"deflated level 1", "ZIP_DEFLATED", 1},
                 {"deflated level 6", "ZIP_DEFLATED", 6},
                 {"deflated level 9", "ZIP_DEFLATED", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string archive = Below(std::string("peer-") + std::to_string(c.level) + ".zip");
        std::string script =
            "import sys, zipfile, os\n"
            "src, out, comp, level = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])\n"
            "kw = {} if comp == 'ZIP_STORED' else {'compresslevel': level}\n"
            "with zipfile.ZipFile(out, 'w', getattr(zipfile, comp), **kw) as z:\n"
            "    z.writestr('folder/', '')\n"
            "    for n in sorted(os.listdir(src)):\n"
            "        z.write(os.path.join(src, n), 'folder/' + n)\n";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before python3 reads it.
        std::ofstream(Below("make.py")) << script;
        ASSERT_TRUE(RunTool("python3 '" + Below("make.py") + "' '" + Below("src") + "' '" +
                            archive + "' " + c.compression + " " + std::to_string(c.level)));
        ExtractOptions options = WritingRun(archive);
        options.CheckCrc = 1;
        TestHost host;
        Run(host, options);
        EXPECT_EQ(options.Result, 0);
        EXPECT_TRUE(host.boxes.empty()) << (host.boxes.empty() ? "" : host.boxes[0].text);
        for (const auto& f : files) {
            auto got = ReadOut(f.name);
            // A missing file is not the same as an empty one: empty.txt has to exist with 0 bytes.
            ASSERT_TRUE(got.has_value()) << f.name;
            EXPECT_TRUE(*got == f.data) << f.name << ": " << got->size() << " bytes";
            // Each case extracts the same names, so a file left behind could let a later case pass
            // on old output.
            std::remove(InOut(f.name).c_str());
        }
    }
}

TEST_F(Peers, StreamedArchiveOfBsdtarIsRefusedNotWrittenEmpty) {
    MakeFolder(Below("src"));
    ASSERT_TRUE(WriteBytesToFile(Below("src/data.txt"), Content(5000, 1)));
    std::string archive = Below("streamed.zip");
    // The cd keeps the entry name to plain data.txt. Since the shell changes folder first, the
    // archive path has to be absolute.
    ASSERT_TRUE(
        RunTool("cd '" + Below("src") + "' && bsdtar --format zip -cf '" + archive + "' data.txt"));
    ExtractOptions options = WritingRun(archive);
    TestHost host;
    Run(host, options);
    EXPECT_EQ(options.Result, ResultError);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.loadedIds.back(), MsgBadHeader);
    // In streaming form the sizes follow the data, so a reader that trusted zero sizes in the
    // local header would create data.txt with none of its 5000 bytes.
    EXPECT_FALSE(ExistsInOut("data.txt"));
}

} // namespace
