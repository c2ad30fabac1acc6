// The steps before and at the start of the progress phase, called in this test process on
// real files, registry values and windows of the group's Wine prefix: the install folder
// proposal with its long-name expansion, and the pass over the distribution text files in
// sizing and copy mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "deploy/dist_files.h"
#include "driver/folder_proposal.h"
#include "driver/setup_state.h"
#include "tests/robot/robot.h"
#include "tests/wine/install/install_support.h"
#include "ui/message_numbers.h"
#include "ui/meter.h"
#include "ui/progress_dialog.h"
#include "ui/resources/resource_ids.h"

namespace {

using install_test::ReadBytes;
using install_test::SameTime;
using install_test::SetWriteTime;
using install_test::ShortPath;
using install_test::WriteBytes;
using install_test::WriteTime;

std::string Text(size_t size, char seed) {
    return install_test::Text(size, static_cast<unsigned>(seed));
}

// --- registry ----------------------------------------------------------------------------

const char CurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char Extensions[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Extensions";

// Sets a string value, or deletes it when value is null, creating the key if needed. The result of
// the deletion is ignored, so a value that is already absent is fine. The stored size counts the
// terminating zero, as REG_SZ data should.
void SetValue(HKEY root, const char* key, const char* name, const std::string* value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(root, key, &k), ERROR_SUCCESS);
    if (value)
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                       static_cast<DWORD>(value->size() + 1));
    else
        RegDeleteValueA(k, name);
    RegCloseKey(k);
}

// --- the proposal --------------------------------------------------------------------------

class ProposalTest : public testing::Test {
  protected:
    void SetUp() override {
        // The result is ignored because the folder normally exists already.
        CreateDirectoryA("C:\\Program Files", nullptr);
        programFiles_ = "C:\\Program Files";
    }
    // Runs the proposal from its initial value with the given registry value and association
    // (nullptr: absent).
    std::string Propose(const std::string* programFilesDir, const std::string* association) {
        SetValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir", programFilesDir);
        SetValue(HKEY_CURRENT_USER, Extensions, "zip", association);
        // ProposedFolder is both the starting value and the result of ProposeInstallFolder. It is
        // reset here so that one call's proposal does not become the next call's default.
        lstrcpyA(ProposedFolder, "C:\\Corvex");
        ProposeInstallFolder();
        return ProposedFolder;
    }
    // The registry outlives the test, so the values Propose changed are set again: the usual
    // program files folder, and no association for zip.
    void TearDown() override {
        SetValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir", &programFiles_);
        SetValue(HKEY_CURRENT_USER, Extensions, "zip", nullptr);
    }
    std::string programFiles_;
};

// A new folder below C:\ with the given name (made unique), without trailing backslash.
std::string NewFolder(const std::string& parent, const std::string& name) {
    std::string path = parent + "\\" + name;
    // A folder that already exists is reused with whatever it holds, so tests that put a
    // corvex.exe into a shared folder have to delete it themselves.
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

// With neither registry value present the initial C:\Corvex stands. Once that folder holds a
// corvex.exe, the proposal becomes the same path with 32 appended.
TEST_F(ProposalTest, FallsBackToTheDefaultAndStepsAroundTheOldVersion) {
    EXPECT_EQ(Propose(nullptr, nullptr), "C:\\Corvex");
    CreateDirectoryA("C:\\Corvex", nullptr);
    ASSERT_TRUE(WriteBytes("C:\\Corvex\\corvex.exe", "MZ"));
    EXPECT_EQ(Propose(nullptr, nullptr), "C:\\Corvex32");
    // The later tests share this prefix and must not meet the old program here; the empty folder
    // may stay.
    DeleteFileA("C:\\Corvex\\corvex.exe");
}

// Both candidate folders hold a corvex.exe, yet the second is still proposed: the path with 32
// appended is not tested in its turn, so there is no further step to a third name.
TEST_F(ProposalTest, PrefersTheProgramFilesFolderAndTestsItOnce) {
    EXPECT_EQ(Propose(&programFiles_, nullptr), "C:\\Program Files\\Corvex");
    NewFolder(programFiles_, "Corvex");
    NewFolder(programFiles_, "Corvex32");
    ASSERT_TRUE(WriteBytes("C:\\Program Files\\Corvex\\corvex.exe", "MZ"));
    ASSERT_TRUE(WriteBytes("C:\\Program Files\\Corvex32\\corvex.exe", "MZ"));
    EXPECT_EQ(Propose(&programFiles_, nullptr), "C:\\Program Files\\Corvex32");
    // Later tests expect C:\Program Files\Corvex as their proposal, which these files would turn
    // into Corvex32.
    DeleteFileA("C:\\Program Files\\Corvex\\corvex.exe");
    DeleteFileA("C:\\Program Files\\Corvex32\\corvex.exe");
}

TEST_F(ProposalTest, TakesTheAssociatedCorvexFolderInItsLongForm) {
    // The name has spaces and is longer than 8.3, so its short form differs from it and the
    // expansion has something to restore.
    const std::string suite = NewFolder(programFiles_, "Corvex Suite Deluxe");
    const std::string tools = NewFolder("C:", "Archive Tools");
    const std::string shortSuite = ShortPath(suite);
    ASSERT_NE(shortSuite, suite) << "Wine gives no short form";
    // The command line is cut at its last space, so a space inside the short path would spoil the
    // cases that have no argument.
    ASSERT_EQ(shortSuite.find(' '), std::string::npos);
    // 3 + 280 = 283 characters, more than the 260 bytes of a MAX_PATH buffer.
    const std::string tooLong = "C:\\" + std::string(280, 'd');

    // An association is used only if its program name starts with corvex in either case:
    // CorvexW.exe passes, while Corve.exe has a dot as its sixth character and fails. In the case
    // with spaces, C:\Archive Tools\corvex32.exe is cut to C:\Archive, whose last part is no
    // match. The refused cases fall back to the program files proposal.
    struct Case {
        const char* what;
        std::string association;
        std::string proposal;
    } cases[] = {
        {"short form with an argument", shortSuite + "\\CORVEX32.EXE %1", suite},
        {"CorvexW.exe matches on its first six letters", shortSuite + "\\CorvexW.exe", suite},
        {"a path with spaces and no arguments is cut at its last space", tools + "\\corvex32.exe",
         "C:\\Program Files\\Corvex"},
        {"another program", shortSuite + "\\Corve.exe %1", "C:\\Program Files\\Corvex"},
        {"no separator", "corvex.exe", "C:\\Program Files\\Corvex"},
        {"a folder too long for the proposal is not taken", tooLong + "\\corvex.exe %1",
         "C:\\Program Files\\Corvex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Propose(&programFiles_, &c.association), c.proposal) << c.what;
}

// The associated folder holds a corvex.exe and is passed over. ProgramFilesDir is given in its
// short form, so the long form in the result shows that the expansion also runs when the
// association is not taken.
TEST_F(ProposalTest, KeepsAwayFromAnAssociatedOldVersionButStillExpandsTheProposal) {
    const std::string old = NewFolder("C:", "OldCorvex");
    ASSERT_TRUE(WriteBytes(old + "\\corvex.exe", "MZ"));
    // The folder has to exist, because the expansion fails on a missing part and would leave the
    // short form in the proposal.
    NewFolder(programFiles_, "Corvex");
    const std::string shortProgramFiles = ShortPath(programFiles_);
    const std::string association = old + "\\CORVEX.EXE %1";
    EXPECT_EQ(Propose(&shortProgramFiles, &association), "C:\\Program Files\\Corvex");
}

// --- long names ----------------------------------------------------------------------------

TEST(LongNames, ExpandEachComponentAsTheDiskStoresIt) {
    // ExpandLongPath returns the length of the long path, or 0 when it cannot expand. The parts
    // are looked up on disk, so a missing one fails the whole path; a last part with wildcards is
    // the exception and is copied as it stands.
    const std::string base = NewFolder("C:", "Long Name Base");
    NewFolder(base, "Second Level Folder");
    const std::string shortBase = ShortPath(base);
    const std::string shortSecond = ShortPath(base + "\\Second Level Folder");
    struct Case {
        const char* what;
        std::string source;
        std::string result; // "" when the expansion fails
    } cases[] = {
        {"two levels", shortSecond, base + "\\Second Level Folder"},
        {"a wildcard last part stays as typed", shortBase + "\\*.t?t", base + "\\*.t?t"},
        {"a trailing dot is dropped, its backslash kept", shortSecond + "\\.",
         base + "\\Second Level Folder\\"},
        {"a drive root", "C:\\", ""},
        {"a part that does not exist", shortBase + "\\No Such Folder", ""},
        {"a missing middle part", "C:\\No Such\\Folder", ""},
        {"a UNC path without its server", "\\\\nosuchserver\\share\\dir", ""},
    };
    for (const auto& c : cases) {
        char out[300];
        // The limit of 261 leaves room for a 260-character result and is below the size of out.
        size_t n = ExpandLongPath(c.source.c_str(), out, 261);
        if (c.result.empty()) {
            EXPECT_EQ(n, 0u) << c.what;
        } else {
            EXPECT_EQ(n, c.result.size()) << c.what;
            EXPECT_STREQ(out, c.result.c_str()) << c.what;
        }
    }

    // MakeLongPath works in place and returns no result to check here: when the expansion fails,
    // the caller's path stays as it was.
    char path[MAX_PATH];
    lstrcpyA(path, "C:\\No Such\\Folder");
    MakeLongPath(path);
    EXPECT_STREQ(path, "C:\\No Such\\Folder");
    lstrcpyA(path, shortSecond.c_str());
    MakeLongPath(path);
    EXPECT_EQ(std::string(path), base + "\\Second Level Folder");
}

// Creates the folders of names below C: one level at a time through their short forms, so that
// the long path may pass MAX_PATH. Returns the short form of the deepest folder.
std::string NestedFolders(const std::vector<std::string>& names, std::string& longPath) {
    std::string shortPath = "C:";
    longPath = "C:";
    for (const auto& name : names) {
        // The new name is added to the short form of its parent, which keeps the path handed to
        // Windows below MAX_PATH. longPath is only put together as text and is not passed to a
        // file function here.
        CreateDirectoryA((shortPath + "\\" + name).c_str(), nullptr);
        shortPath = ShortPath(shortPath + "\\" + name);
        longPath += "\\" + name;
        if (shortPath.empty()) return "";
    }
    return shortPath;
}

// The expansion itself succeeds with 260 characters, so it is MakeLongPath that has to turn the
// result down: MAX_PATH is 260 bytes including the terminating zero, which leaves 259 characters.
TEST(LongNames, AResultTooLongForAPathBufferLeavesTheShortForm) {
    // 2 + 5 separators + 253 characters of names: 260 characters, one more than a path holds.
    std::vector<std::string> names;
    // Three names of 51 and two of 50 characters give 153 + 100 = 253. The letters start at 'k' to
    // stay apart from the folders of the next test, which start at 'a'.
    for (int i = 0; i < 5; ++i)
        names.push_back(std::string(i < 3 ? 51 : 50, static_cast<char>('k' + i)));
    std::string longPath;
    const std::string shortPath = NestedFolders(names, longPath);
    ASSERT_FALSE(shortPath.empty());
    ASSERT_EQ(longPath.size(), 260u);
    char out[262];
    EXPECT_EQ(ExpandLongPath(shortPath.c_str(), out, 261), 260u);
    char path[MAX_PATH];
    lstrcpyA(path, shortPath.c_str());
    MakeLongPath(path);
    EXPECT_EQ(std::string(path), shortPath);
}

TEST(LongNames, NeverGrowPastTheLimitWhenLongNamesDwarfTheirShortForms) {
    // Six levels of 45-character names: about 280 characters long, under 100 in short form.
    std::vector<std::string> names;
    // A level adds a backslash and 44 characters, so the long path has 2 + 6 * 45 = 272
    // characters.
    for (int level = 0; level < 6; ++level)
        names.push_back(std::string(40, static_cast<char>('a' + level)) + " dir");
    std::string longPath;
    const std::string shortPath = NestedFolders(names, longPath);
    ASSERT_FALSE(shortPath.empty());
    ASSERT_LT(shortPath.size(), 100u);
    ASSERT_GT(longPath.size(), 262u);

    char out[600];
    // The filler makes a write beyond the limit visible: after the failed call, the bytes from
    // index 262 on must still be 'Z'.
    memset(out, 'Z', sizeof out);
    EXPECT_EQ(ExpandLongPath(shortPath.c_str(), out, 261), 0u);
    for (size_t i = 262; i < sizeof out; ++i) ASSERT_EQ(out[i], 'Z') << "written at " << i;
    // The same path succeeds with a larger limit, which shows that the 0 above came from the limit
    // and not from a part that could not be found.
    EXPECT_EQ(ExpandLongPath(shortPath.c_str(), out, 590), longPath.size());
    EXPECT_EQ(std::string(out), longPath);

    char path[MAX_PATH];
    lstrcpyA(path, shortPath.c_str());
    MakeLongPath(path);
    EXPECT_EQ(std::string(path), shortPath);
}

// --- the distribution files ------------------------------------------------------------------

class DistFilesTest : public testing::Test {
  protected:
    // Fills the globals the pass works from and gives it fresh source and install folders. The
    // folder names end in a backslash, since file names are appended to them directly. Sizes and
    // contents differ from file to file, so a mix-up would show in the comparisons.
    void SetUp() override {
        InstanceHandle = GetModuleHandleA(nullptr);
        lstrcpyA(SetupTitle, "Corvex test");
        source_ = robot::NewScratchDir();
        install_ = robot::NewScratchDir();
        lstrcpyA(SourceDir, source_.c_str());
        lstrcpyA(InstallDir, install_.c_str());
        // Has to be set before the files are written, because Put stamps them with it and the pass
        // refuses a file whose time differs.
        SetupFileTime = FILETIME{0x12345670, 0x01D0ABCD};
        for (int i = 0; DistFileList[i].Name; ++i)
            Put(DistFileList[i].Name, Text(1000 + 100 * i, static_cast<char>('a' + i)));
    }
    void TearDown() override {
        if (ProgressDialog) DestroyWindow(ProgressDialog);
        // The handle is global; left set, it would name a destroyed window in the next test.
        ProgressDialog = nullptr;
    }
    void Put(const char* name, const std::string& bytes) {
        ASSERT_TRUE(WriteBytes(source_ + name, bytes));
        // The time is set after the contents, since writing the file changes it.
        ASSERT_TRUE(SetWriteTime(source_ + name, SetupFileTime));
    }
    uint32_t SizeOf(const char* name) {
        return static_cast<uint32_t>(ReadBytes(source_ + name).size());
    }
    void OpenProgressDialog() {
        // The meter's window class has to be registered before the dialog that contains the meter
        // is created.
        RegisterMeterClass(InstanceHandle);
        ProgressDialog = CreateDialogParamA(InstanceHandle, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                            ProgressDlgProc, 0);
        ASSERT_NE(ProgressDialog, nullptr);
        ShowWindow(ProgressDialog, SW_SHOW);
        SendDlgItemMessageA(ProgressDialog, IDC_PROGRESS_METER, MM_SETPOS, 0, 0);
        // A range of 1000 is far above the few 10240-byte units these tests copy, so the upper end
        // does not affect the positions they read.
        SendDlgItemMessageA(ProgressDialog, IDC_PROGRESS_METER, MM_SETRANGE, 1000, 0);
        // Copying adds to these global counters, so they start from zero together with the meter's
        // position.
        CopiedBytes = 0;
        MeterBytesAtUpdate = 0;
    }
    std::string Message(int id, const std::string& argument) {
        return install_test::MessageText(id, argument);
    }
    std::string source_, install_;
};

TEST_F(DistFilesTest, SizingAddsEachFileAndCountsSzddFilesByTheirExpandedSize) {
    // The length of 14 is given because the header contains zero bytes. Its last four bytes, E8 03
    // 00 00, are 1000 with the low byte first, while the file on disk has 5014 bytes.
    std::string szdd("SZDD\x88\xF0\x27\x33\x41\x5F\xE8\x03\x00\x00", 14);
    Put("README.TXT", szdd + Text(5000, 'r'));                          // records 1000
    Put("CORVEX.TXT", "SZDD" + std::string(4, '\0') + Text(3000, 'c')); // second word wrong
    Put("LICENSE.TXT", "SZDD\x88\xF0\x27\x33\x41");                     // shorter than a header
    // README.TXT is entry 0 and enters with its expanded 1000 bytes; the loop adds the others by
    // their size on disk. The two damaged headers therefore count as plain files of 3008 and 9
    // bytes.
    uint32_t expected = 1000;
    for (int i = 1; DistFileList[i].Name; ++i) expected += SizeOf(DistFileList[i].Name);

    robot::MessageBoxWatcher watcher;
    // The pass adds to this total and does not clear it. At this stage it holds bytes, despite its
    // name.
    ProgressTotalKB = 0;
    EXPECT_TRUE(RunDistFilePass(nullptr, DistPassMode::Sizing));
    EXPECT_EQ(ProgressTotalKB, expected);
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST_F(DistFilesTest, AMissingOrRestampedFileIsNamedAndStopsThePass) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 InstanceHandle, nullptr);
    struct Case {
        const char* what;
        const char* name;
        bool remove; // else: time stamp one unit later
        int message;
    } cases[] = {
        {"missing", "CORVEX.TXT", true, 1013},
        {"one unit off", "LICENSE.TXT", false, 1023},
    };
    for (const auto& c : cases) {
        // Builds a new, complete source folder for the case; otherwise the file deleted by the
        // first case would be missing in the second as well.
        SetUp();
        if (c.remove) {
            DeleteFileA((source_ + c.name).c_str());
        } else {
            FILETIME later = SetupFileTime;
            // One unit of a FILETIME is 100 nanoseconds, so the comparison has to be exact. The
            // low word is far from overflowing and needs no carry.
            later.dwLowDateTime += 1;
            ASSERT_TRUE(SetWriteTime(source_ + c.name, later));
        }
        // The watcher must be in place before the pass, because the box has come and gone by the
        // time RunDistFilePass returns.
        robot::MessageBoxWatcher watcher;
        ProgressTotalKB = 0;
        EXPECT_FALSE(RunDistFilePass(owner, DistPassMode::Sizing)) << c.what;
        ASSERT_TRUE(watcher.WaitForBoxes(1, 5000)) << c.what;
        auto boxes = watcher.Boxes();
        EXPECT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, Message(c.message, c.name)) << c.what;
        EXPECT_EQ(boxes[0].caption, "Corvex test") << c.what;
        EXPECT_EQ(boxes[0].owner, owner) << c.what;
        // The sizes of the files before it were added already.
        uint32_t before = 0;
        // The loop ends only at c.name, so a case must use a name from DistFileList.
        for (int i = 0; strcmp(DistFileList[i].Name, c.name) != 0; ++i)
            before += SizeOf(DistFileList[i].Name);
        EXPECT_EQ(ProgressTotalKB, before) << c.what;
    }
    DestroyWindow(owner);
}

TEST_F(DistFilesTest, CopyingA25000ByteFileMovesTheMeterOnceAndKeepsTheSourceTime) {
    Put("README.TXT", Text(25000, 'R'));
    OpenProgressDialog();
    EXPECT_TRUE(CopyDistFile((source_ + "README.TXT").c_str(), 0));
    EXPECT_EQ(CopiedBytes, 25000u);
    // The meter is updated once, at 15360 bytes, and shows 15360 / 10240 = 1. The remaining 25000
    // - 15360 = 9640 bytes are less than another unit and cause no second update.
    EXPECT_EQ(MeterBytesAtUpdate, 15360u);
    EXPECT_EQ(SendDlgItemMessageA(ProgressDialog, IDC_PROGRESS_METER, MM_GETPOS, 0, 0), 1);
    EXPECT_EQ(robot::ControlText(ProgressDialog, IDC_PROGRESS_FILE), "README.TXT");
    EXPECT_EQ(ReadBytes(install_ + "README.TXT"), ReadBytes(source_ + "README.TXT"));
    EXPECT_TRUE(SameTime(WriteTime(install_ + "README.TXT"), SetupFileTime));
}

TEST_F(DistFilesTest, TheCopyPassCopiesEveryFileWithItsTime) {
    // The end of the file then falls on a block boundary, where a copy loop could lose the last
    // block or add an empty one.
    Put("VENDOR.TXT", Text(30720, 'V')); // a multiple of the block size
    OpenProgressDialog();
    robot::MessageBoxWatcher watcher;
    EXPECT_TRUE(RunDistFilePass(ProgressDialog, DistPassMode::Copy));
    uint32_t total = 0;
    for (int i = 0; DistFileList[i].Name; ++i) {
        const std::string name = DistFileList[i].Name;
        EXPECT_EQ(ReadBytes(install_ + name), ReadBytes(source_ + name)) << name;
        EXPECT_TRUE(SameTime(WriteTime(install_ + name), SetupFileTime)) << name;
        total += SizeOf(name.c_str());
    }
    EXPECT_EQ(CopiedBytes, total);
    // The position follows the bytes at the last update and not CopiedBytes, which may be ahead by
    // a part that has not been shown yet.
    EXPECT_EQ(SendDlgItemMessageA(ProgressDialog, IDC_PROGRESS_METER, MM_GETPOS, 0, 0),
              static_cast<LRESULT>(MeterBytesAtUpdate / 10240));
    // The name of the last file in the list stays on display after the pass.
    EXPECT_EQ(robot::ControlText(ProgressDialog, IDC_PROGRESS_FILE), "ORDER.TXT");
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST_F(DistFilesTest, CopyFailuresNameTheFileAndStopThePass) {
    OpenProgressDialog();
    // A read-only file where ORDER.TXT goes: refused when Wine runs as an unprivileged user.
    ASSERT_TRUE(WriteBytes(install_ + "ORDER.TXT", "old"));
    ASSERT_TRUE(SetFileAttributesA((install_ + "ORDER.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
    {
        robot::MessageBoxWatcher watcher;
        EXPECT_FALSE(RunDistFilePass(ProgressDialog, DistPassMode::Copy));
        ASSERT_TRUE(watcher.WaitForBoxes(1, 5000));
        auto boxes = watcher.Boxes();
        // A failure to create names the full destination path, a failure to read (1017, below) the
        // full source path; the sizing errors give the bare file name.
        EXPECT_EQ(boxes[0].text, Message(1018, install_ + "ORDER.TXT"));
        EXPECT_EQ(boxes[0].owner, ProgressDialog);
        EXPECT_EQ(ReadBytes(install_ + "ORDER.TXT"), "old");
    }
    // Without this the second pass could also fail on ORDER.TXT, and the box would not be certain
    // to come from the held source file.
    SetFileAttributesA((install_ + "ORDER.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);

    // A source held open without sharing by another program cannot be read.
    robot::Helper holder;
    // The helper has to hold the file during the whole pass, so it is declared outside the block
    // that runs it.
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--file \"" + source_ + "WHATSNEW.TXT\""));
    {
        robot::MessageBoxWatcher watcher;
        // This pass runs over the files the first one left in the install folder, so it also
        // relies on existing copies being overwritten.
        EXPECT_FALSE(RunDistFilePass(ProgressDialog, DistPassMode::Copy));
        ASSERT_TRUE(watcher.WaitForBoxes(1, 5000));
        EXPECT_EQ(watcher.Boxes()[0].text, Message(1017, source_ + "WHATSNEW.TXT"));
    }
}

} // namespace
