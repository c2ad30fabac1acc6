// mkdist as a program: the distribution it lays out, that two runs give the same bytes, and
// that its payload is a standard archive which cxunzip (our engine) and Python's zipfile (a
// peer) both extract byte for byte with the password setting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "product_settings.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file, so a caller that
// expects empty contents has to check separately that the file exists.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that is flushed and closed at the end of the statement, so a program
// started on the next line sees the whole file. The parent folder must already exist.
void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The struct starts zeroed, so a file that is absent gives time 0, which cannot pass for the
// 1700000000 that the fixture sets.
timespec MTime(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mtim;
}

// Returns the raw status of system(), not the exit code: success is 0, but on Linux an exit code
// of 64 arrives as 64 << 8, that is 16384.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The fixture creates these files and the layout test looks for the same names in the
// distribution. Taking away ORDER.TXT is enough to make mkdist fail.
const char* const Texts[] = {"README.TXT",   "CORVEX.TXT",  "LICENSE.TXT", "VENDOR.TXT",
                             "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"};

class MkdistTest : public testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // folders.
        root_ = fs::temp_directory_path() /
                ("mkdist_test_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "product");
        fs::create_directories(root_ / "texts");
        std::string big;
        for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
        WriteAll(root_ / "product" / "CORVEX32.EXE", "MZ" + std::string(5000, '\x90'));
        WriteAll(root_ / "product" / "big.txt", big);
        WriteAll(root_ / "product" / "empty.dat", "");
        std::string noise(30000, '\0');
        unsigned s = 7;
        // Noise that hardly compresses yet is the same in each run, since the seed is fixed.
        // Unsigned arithmetic wraps by definition, and the top byte of each state is kept: the
        // first state is 3429651764, which gives 0xCC.
        for (auto& c : noise) c = static_cast<char>((s = s * 1103515245u + 12345u) >> 24);
        WriteAll(root_ / "product" / "noise.bin", noise);
        for (const char* t : Texts) WriteAll(root_ / "texts" / t, std::string("text of ") + t);
        WriteAll(root_ / "setup.exe", "MZ setup");
        // A time with nanoseconds, which the copy must keep exactly.
        timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
        // Sets access and modification time together. It has to follow the write of setup.exe,
        // which would otherwise stamp the file with the current time.
        utimensat(AT_FDCWD, (root_ / "setup.exe").c_str(), times, 0);
    }
    void TearDown() override { fs::remove_all(root_); }
    // The extra options are appended as they are, so a caller starts them with a space. The result
    // is the raw status from Shell.
    int Mkdist(const std::string& out, const std::string& extra = "") {
        return Shell(std::string(CX_MKDIST) + " --setup " + (root_ / "setup.exe").string() +
                     " --product " + (root_ / "product").string() + " --texts " +
                     (root_ / "texts").string() + " --out " + (root_ / out).string() + extra);
    }
    fs::path root_;
};

TEST_F(MkdistTest, LaysOutSetupPayloadAndTextsStampedWithTheSetupTime) {
    ASSERT_EQ(Mkdist("dist"), 0);
    const fs::path dist = root_ / "dist";
    EXPECT_EQ(ReadAll(dist / "setup.exe"), "MZ setup");
    const timespec setupTime = MTime(dist / "setup.exe");
    EXPECT_EQ(setupTime.tv_sec, 1700000000);
    EXPECT_EQ(setupTime.tv_nsec, 123456789);
    for (const char* t : Texts) {
        EXPECT_EQ(ReadAll(dist / t), std::string("text of ") + t) << t;
        EXPECT_EQ(MTime(dist / t).tv_sec, setupTime.tv_sec) << t;
        EXPECT_EQ(MTime(dist / t).tv_nsec, setupTime.tv_nsec) << t;
    }
    EXPECT_TRUE(fs::exists(dist / "setup.cx"));
}

TEST_F(MkdistTest, TwoRunsGiveIdenticalBytes) {
    // Both passes write into the same folders a and b, so the archives of one mode are compared
    // before the next mode replaces them.
    for (const char* mode : {"", " --store"}) {
        ASSERT_EQ(Mkdist("a", mode), 0) << mode;
        ASSERT_EQ(Mkdist("b", mode), 0) << mode;
        EXPECT_EQ(ReadAll(root_ / "a" / "setup.cx"), ReadAll(root_ / "b" / "setup.cx")) << mode;
    }
    // And the payload depends on the password.
    ASSERT_EQ(Mkdist("c", " --password other"), 0);
    EXPECT_NE(ReadAll(root_ / "a" / "setup.cx"), ReadAll(root_ / "c" / "setup.cx"));
}

TEST_F(MkdistTest, ThePayloadExtractsByteForByteWithOurEngineAndAPeer) {
    // The password must be the one mkdist used: without a --password option that is expected to be
    // CX_ARCHIVE_PASSWORD, otherwise the value given in the options.
    struct Case {
        const char* what;
        std::string options;
        std::string password;
    } cases[] = {
        {"deflated", "", CX_ARCHIVE_PASSWORD},
        {"stored", " --store", CX_ARCHIVE_PASSWORD},
        {"own password", " --password s3cret", "s3cret"},
    };
    for (const auto& c : cases) {
        // Removed first so that an archive left by the previous case cannot stand in for this one.
        fs::remove_all(root_ / "dist");
        ASSERT_EQ(Mkdist("dist", c.options), 0) << c.what;
        const fs::path archive = root_ / "dist" / "setup.cx";
        WriteAll(root_ / "password", c.password);
        // The shell inserts the file's contents inside double quotes, so spaces or special
        // characters in the password are neither split nor interpreted again. The peer reads the
        // same file in binary, because zipfile wants the password as bytes.
        const std::string pw = " -P \"$(cat " + (root_ / "password").string() + ")\"";
        for (const char* tool : {"engine", "peer"}) {
            const fs::path out = root_ / (std::string("out_") + tool);
            fs::remove_all(out);
            fs::create_directories(out);
            const std::string command =
                tool == std::string("engine")
                    ? std::string(CX_CXUNZIP) + pw + " -d " + out.string() + " " + archive.string()
                    : "python3 -c \"import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall("
                      "sys.argv[2], pwd=open(sys.argv[3],'rb').read())\" " +
                          archive.string() + " " + out.string() + " " +
                          (root_ / "password").string();
            ASSERT_EQ(Shell(command), 0) << c.what << " " << tool;
            // The program travels under the name CORVEX32.EX_ with its bytes unchanged, and the
            // check below makes sure the original name is not in the payload as well.
            EXPECT_EQ(ReadAll(out / "CORVEX32.EX_"), ReadAll(root_ / "product" / "CORVEX32.EXE"))
                << c.what << " " << tool;
            EXPECT_FALSE(fs::exists(out / "CORVEX32.EXE")) << c.what << " " << tool;
            for (const char* f : {"big.txt", "empty.dat", "noise.bin"}) {
                // Without this check a lost empty.dat would go unnoticed, since ReadAll gives an
                // empty string for it either way.
                ASSERT_TRUE(fs::exists(out / f)) << c.what << " " << tool << " " << f;
                EXPECT_EQ(ReadAll(out / f), ReadAll(root_ / "product" / f))
                    << c.what << " " << tool << " " << f;
            }
        }
    }
}

TEST_F(MkdistTest, RefusesMissingInputsAndSubfolders) {
    // An incomplete command line must end with exit code 64, seen here in its shifted form.
    EXPECT_EQ(Shell(std::string(CX_MKDIST) + " --setup x"), 64 << 8);
    fs::remove(root_ / "texts" / "ORDER.TXT");
    EXPECT_NE(Mkdist("d1"), 0);
    // Put back so that the subfolder is the only thing left for the next run to refuse.
    WriteAll(root_ / "texts" / "ORDER.TXT", "order");
    fs::create_directories(root_ / "product" / "sub");
    EXPECT_NE(Mkdist("d2"), 0);
}

} // namespace
