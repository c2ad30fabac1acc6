// The hand-off, in-process under Wine: the main program moved into place, the stale
// shell-extension keys deleted (deep trees, over-long paths), and the main program started
// with its command line, by full path or by bare name, or the failure text shown.
#include "driver/handoff.h"
#include "driver/setup_state.h"
#include "product_settings.h"
#include "tests/robot/robot.h"
#include "tests/stub/win32_test_files.h"
#include "tests/wine/install/install_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace stubtest;

namespace {

// On a code page where 0xA5 is a lead byte, the second byte, 0x5C, has the value of an ASCII
// backslash. A folder name ending in this character shows whether path handling mistakes half a
// character for a separator.
const char Gong[] = "\xA5\x5C"; // 功

std::string LineOf(const std::string& text, int index) {
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i) {
        start = text.find("\r\n", start);
        if (start != std::string::npos) start += 2;
    }
    if (start == std::string::npos) return "<none>";
    // On a last line without CRLF, find returns npos; the count is then still far larger than the
    // text, and substr stops at its end.
    return text.substr(start, text.find("\r\n", start) - start);
}

// Waits for the stand-in main program's record of its start in folder.
std::string WaitForLaunchRecord(const std::string& folder) {
    // 500 tries with 20 ms between them: at least 10 s before giving up.
    for (int i = 0; i < 500; ++i) {
        std::string record = ReadWholeFile(folder + "CXLAUNCH.TXT");
        // Two CRLFs must be there, so that a file caught half written is read again and both lines
        // the tests compare are whole. With no CRLF at all, npos + 2 wraps to 1, and the outer
        // search finds nothing either.
        if (record.find("\r\n", record.find("\r\n") + 2) != std::string::npos) return record;
        Sleep(20);
    }
    return "<no record>";
}

// Prepares the globals that the hand-off functions read. The current folder belongs to the whole
// process, so it is put back after each test; InstallDir, InstallPath and OriginPath are not, so a
// test that launches sets them itself.
class Handoff : public ::testing::Test {
  protected:
    void SetUp() override {
        InstanceHandle = GetModuleHandleA(nullptr); // setup.exe's strings are linked in
        CopyText(SetupTitle, "Corvex Setup");
        GetCurrentDirectoryA(sizeof savedDir, savedDir);
    }
    void TearDown() override { SetCurrentDirectoryA(savedDir); }
    // dest needs room for PathCapacity bytes; longer text is cut to one character less, plus the
    // terminator.
    static void CopyText(char* dest, const char* text) { lstrcpynA(dest, text, PathCapacity); }
    // dir must end in a backslash: InstallDir keeps it, InstallPath loses it, as in "C:\a\" and
    // "C:\a".
    void SetInstallFolder(const std::string& dir) {
        CopyText(InstallDir, dir.c_str());
        CopyText(InstallPath, dir.substr(0, dir.size() - 1).c_str());
    }
    char savedDir[MAX_PATH] = {};
};

TEST_F(Handoff, FinaliseMovesTheDeliveredProgramIntoPlaceOrReportsTheProgramPath) {
    struct Case {
        const char* name;
        bool previous, previousHeld, delivered, expected;
    } cases[] = {
        {"no previous program file", false, false, true, true},
        {"previous program file replaced", true, false, true, true},
        {"previous program file held open", true, true, true, false},
        {"payload lacked the delivered file", false, false, false, false},
    };
    for (const Case& c : cases) {
        std::string dir = robot::NewScratchDir() + "Corvex " + Gong + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        std::string program = dir + "CORVEX32.EXE", delivered = dir + "CORVEX32.EX_";
        if (c.previous) WriteWholeFile(program, "old program");
        if (c.delivered) WriteWholeFile(delivered, "new program");
        // Share mode 0 refuses every other open of the file, for deleting too, for as long as this
        // handle lives.
        HANDLE held = c.previousHeld ? CreateFileA(program.c_str(), GENERIC_READ, 0, nullptr,
                                                   OPEN_EXISTING, 0, nullptr)
                                     : INVALID_HANDLE_VALUE;
        // Must exist before the call: the failure box is modal, and the call would not return
        // until somebody answered it.
        robot::MessageBoxWatcher watcher;
        bool result = FinaliseMainProgram(nullptr, dir.c_str(), MainExeName);
        // Closed before the checks, since the open handle would also keep ReadWholeFile out.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_FALSE(robot::PathExists(delivered)) << c.name << ": the delivered file stays";
        auto boxes = watcher.Boxes();
        if (c.expected) {
            EXPECT_EQ(ReadWholeFile(program), "new program") << c.name;
            EXPECT_TRUE(boxes.empty()) << c.name;
        } else {
            EXPECT_EQ(ReadWholeFile(program), c.previous ? "old program" : "") << c.name;
            // Asserted, because boxes[0] is read next and an empty vector has no such element.
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, install_test::MessageText(1018, program)) << c.name;
            EXPECT_EQ(boxes[0].caption, "Corvex Setup") << c.name;
        }
    }
}

// Tests pick entries by index (0, 1, 8, 12 and 15), so a change of order changes what they check.
// Entry 1 must also keep its 44 characters for the length sum in the long-path test.
const std::string ListedKeys[] = {
    "CLSID\\{3b8f6d24-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d25-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d26-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d27-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d20-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d21-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d22-a41c-11d1-9e55-7f21c0a9d4e3}",
    "CLSID\\{3b8f6d23-a41c-11d1-9e55-7f21c0a9d4e3}",
    "Corvex\\shellex\\DropHandler",
    "Directory\\shellex\\DragDropHandlers\\Corvex",
    "Drive\\shellex\\DragDropHandlers\\Corvex",
    "Folder\\shellex\\DragDropHandlers\\Corvex",
    "*\\shellex\\ContextMenuHandlers\\Corvex",
    "Folder\\shellex\\ContextMenuHandlers\\Corvex",
    "Directory\\shellex\\ContextMenuHandlers\\Corvex",
    ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}",
};

// RegCreateKeyA makes the missing parents too, so one call builds a whole chain. A failed ASSERT
// leaves only this helper; the calling test goes on.
void CreateKey(const std::string& path) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key), ERROR_SUCCESS) << path;
    RegSetValueA(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, "x", 1);
    RegCloseKey(key);
}

TEST_F(Handoff, RemovesEveryListedKeyWithItsSubkeysAndNothingElse) {
    for (const std::string& key : ListedKeys) CreateKey(key + "\\InProcServer32");
    CreateKey(ListedKeys[8] + "\\one\\two\\three"); // three levels under a listed key
    // A sibling of "two", so the deletion has to come back to "one" and go on after finishing the
    // first branch.
    CreateKey(ListedKeys[8] + "\\one\\second");
    CreateKey("CLSID\\{3b8f6d28-a41c-11d1-9e55-7f21c0a9d4e3}"); // a neighbour, not listed
    CreateKey("Corvex\\shell\\open");

    EXPECT_TRUE(RemoveShellExtKeys());
    for (const std::string& key : ListedKeys)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{3b8f6d28-a41c-11d1-9e55-7f21c0a9d4e3}"));
    // The parent of a listed key stays, even though its only subkey is gone.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Corvex\\shellex"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Corvex\\shell\\open"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Directory\\shellex\\DragDropHandlers"));

    // None of them there any more: nothing happens, nothing is shown.
    robot::MessageBoxWatcher watcher;
    EXPECT_TRUE(RemoveShellExtKeys());
    // A single absent tree is reported as an error, while the pass over the whole list above
    // counts it as success.
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, ListedKeys[0].c_str()), ERROR_FILE_NOT_FOUND);
    // Gives a late box time to appear before the watcher is asked.
    Sleep(300);
    EXPECT_TRUE(watcher.Boxes().empty());
    // The registry outlives the test, so the unlisted keys are removed by hand.
    DeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{3b8f6d28-a41c-11d1-9e55-7f21c0a9d4e3}");
    DeleteTree(HKEY_CLASSES_ROOT, "Corvex");
}

TEST_F(Handoff, ATreeWhoseJoinedPathWouldNotFitIsLeftAndTheOthersAreStillDeleted) {
    // A key path of 258 characters (which the registry's ANSI calls still take) with a subkey
    // name of 255: joined, 514 characters, more than the buffer holds.
    const std::string mid = ListedKeys[1] + "\\" + std::string(213, 'm');
    const std::string longName(255, 'k');
    ASSERT_EQ(mid.size(), 258u);
    // Guards the premise: if KeyNameCapacity grew to 515, the 514 characters would fit and the
    // test would prove nothing.
    ASSERT_GT(mid.size() + 1 + longName.size(), KeyNameCapacity - 1);
    CreateKey(mid);
    HKEY parent, child;
    ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, mid.c_str(), &parent), ERROR_SUCCESS);
    // Created relative to the open parent, so no call is given the 514-character path.
    ASSERT_EQ(RegCreateKeyA(parent, longName.c_str(), &child), ERROR_SUCCESS);
    RegCloseKey(child);
    CreateKey(ListedKeys[15] + "\\a\\b");

    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, ListedKeys[1].c_str()), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, mid));
    // Still true, although the tree under entry 1 could not be removed.
    EXPECT_TRUE(RemoveShellExtKeys());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ListedKeys[15])) << "the list went on";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, mid));

    // The long name goes first, through the handle kept open for it, so that DeleteTree meets only
    // paths of ordinary depth and length.
    RegDeleteKeyA(parent, longName.c_str());
    RegCloseKey(parent);
    DeleteTree(HKEY_CLASSES_ROOT, ListedKeys[1]);
}

// Makes a string of the code, because adding a character to a literal would move a pointer instead
// of joining text.
std::string Kind() {
    return std::string(1, CX_INSTALL_KIND_CODE);
}

TEST_F(Handoff, StartsTheProgramByItsQuotedPathWithTheInstallCommandLine) {
    struct Case {
        const char* name;
        const char* origin;
        // Quotes inside the origin are expected to vanish, so that "/evil" stays within the one
        // quoted /f: argument instead of becoming a switch of its own.
        const char* expectedOrigin;
    } cases[] = {
        {"package path", "C:\\Downloads\\package.exe", "C:\\Downloads\\package.exe"},
        {"empty origin", "", ""},
        {"origin with quotes and a word", "\"D:\\pkg.exe\" /evil", "D:\\pkg.exe /evil"},
    };
    for (const Case& c : cases) {
        std::string dir = robot::NewScratchDir() + "Program Files " + Gong + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        ASSERT_TRUE(CopyInto(robot::TestBinDir() + "demo\\CORVEX32.EXE", dir + "CORVEX32.EXE"));
        SetInstallFolder(dir);
        CopyText(OriginPath, c.origin);
        // Shows that the launch also removes the shell-extension keys; one listed key is enough
        // for that.
        CreateKey(ListedKeys[12]);

        robot::MessageBoxWatcher watcher;
        LaunchMainProgram();
        std::string record = WaitForLaunchRecord(dir);
        EXPECT_EQ(LineOf(record, 0), "\"" + dir + "CORVEX32.EXE\" /install" + Kind() + " /f:\"" +
                                         c.expectedOrigin + "\"")
            << c.name;
        EXPECT_EQ(LineOf(record, 1), std::string(InstallPath)) << c.name;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ListedKeys[12])) << c.name;
        EXPECT_TRUE(watcher.Boxes().empty()) << c.name;
    }
}

TEST_F(Handoff, FallsBackToTheBareNameAndReportsAStartThatFailsTwice) {
    std::string empty = robot::NewScratchDir();
    std::string found = robot::NewScratchDir();
    ASSERT_TRUE(CopyInto(robot::TestBinDir() + "demo\\CORVEX32.EXE", found + "CORVEX32.EXE"));
    CopyText(OriginPath, "C:\\x.exe");

    // Not in InstallDir, but in the current folder that InstallPath names.
    CopyText(InstallDir, empty.c_str());
    // The two globals deliberately disagree: the full path built from InstallDir fails, and the
    // bare name is then found through InstallPath.
    CopyText(InstallPath, found.substr(0, found.size() - 1).c_str());
    {
        robot::MessageBoxWatcher watcher;
        LaunchMainProgram();
        std::string record = WaitForLaunchRecord(found);
        EXPECT_EQ(LineOf(record, 0), "CORVEX32.EXE /install" + Kind() + " /f:\"C:\\x.exe\"");
        EXPECT_TRUE(watcher.Boxes().empty());
    }

    // Nowhere: the failure text, without owner; the caption is the platform's own.
    SetInstallFolder(empty);
    // Both globals now name the empty folder, so both attempts fail. The first watcher ended with
    // its block, so this one counts only the new box.
    robot::MessageBoxWatcher watcher;
    LaunchMainProgram();
    ASSERT_TRUE(watcher.WaitForBoxes(1, 10000));
    auto boxes = watcher.Boxes();
    EXPECT_EQ(boxes[0].text, "Error running " + empty + "CORVEX32.EXE");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_NE(boxes[0].caption, "Corvex Setup");
}

TEST(LaunchCommand, FitsTheLongestFolderAndOriginWhole) {
    std::string dir = "C:\\" + std::string(255, 'd') + "\\"; // 259 characters
    std::string origin = "D:\\" + std::string(256, 'o');     // 259 characters
    // Room for the folder, the name with its terminator (sizeof counts it) and two quotes. Here
    // the text takes 259 + 12 + 2 = 273 characters.
    char program[PathCapacity + sizeof MainExeName + 2];
    wsprintfA(program, "\"%s%s\"", dir.c_str(), MainExeName);
    char command[LaunchCommandCapacity];
    // The whole command comes to 273 + 9 + 1 + 5 + 259 + 1 = 548 characters, so the buffer needs
    // at least 549 bytes.
    ASSERT_TRUE(FormatLaunchCommand(command, sizeof command, program, origin.c_str()));
    EXPECT_EQ(std::string(command),
              "\"" + dir + "CORVEX32.EXE\" /install" + Kind() + " /f:\"" + origin + "\"");
}

} // namespace
