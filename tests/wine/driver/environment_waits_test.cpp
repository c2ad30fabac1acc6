// The start-up checks that wait on other programs, under Wine through the robot: a top-level
// window that stops answering (the 5-second probe) and the File Manager extension of an
// earlier version (winfile.ini entry, message 1543, the 2-second exclusive-open wait).
#include "tests/robot/robot.h"
#include "tests/wine/driver/startup_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace startup;

namespace {

// A name without a path makes the profile functions use the Windows directory, so the test and the
// setup meet at the same file whatever their current folders are.
constexpr char Ini[] = "winfile.ini";
constexpr char Section[] = "AddOns";
constexpr char Key[] = "Corvex";

// A missing entry and an empty one both read as "", so the tests that expect "" after a run accept
// either.
std::string FileManagerEntry() {
    char value[260];
    GetPrivateProfileStringA(Section, Key, "", value, sizeof value, Ini);
    return value;
}

// Reads the entry back, so that a later "" can be put down to the setup and not to a write that
// failed. The ASSERT macros need a function that returns void.
void SetFileManagerEntry(const std::string& dll) {
    ASSERT_TRUE(WritePrivateProfileStringA(Section, Key, dll.c_str(), Ini));
    ASSERT_EQ(FileManagerEntry(), dll);
}

// A copy of the robot's empty DLL, standing for the earlier version's extension.
std::string ExtensionDll() {
    std::string dll = robot::NewScratchDir() + "cxfmx.dll";
    EXPECT_TRUE(CopyFileA(robot::HelperPath("helper_module.dll").c_str(), dll.c_str(), FALSE));
    return dll;
}

void ExpectUnloadFailureBox(const robot::MessageBoxCall& box) {
    EXPECT_EQ(box.text, JoinedMessage(1044));
    // The expected text comes from a helper of the tests; the fixed length also catches a message
    // that both sides would cut short in the same way.
    EXPECT_EQ(box.text.size(), 233u);
    EXPECT_EQ(box.caption, SetupTitleText());
    // 16 is MB_ICONHAND with the plain OK button, whose value is 0.
    EXPECT_EQ(box.flags, 16u);
    EXPECT_EQ(box.owner, nullptr);
}

TEST(FileManagerExtension, EntryIsLeftAloneWhenFileManagerIsNotRunning) {
    std::string dll = ExtensionDll();
    SetFileManagerEntry(dll);
    robot::Debuggee setup;
    ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
    ASSERT_TRUE(setup.WaitForTrace(ChecksPassedTrace, RunTimeoutMs));
    // The run is ended once the checks are through; the traces and boxes collected so far can
    // still be read afterwards.
    setup.Kill();
    EXPECT_TRUE(setup.HasTrace("FMX is not running"));
    EXPECT_TRUE(setup.MessageBoxes().empty());
    EXPECT_EQ(FileManagerEntry(), dll);
}

TEST(FileManagerExtension, ReleasedOnMessage1543SetupGoesOn) {
    std::string dll = ExtensionDll();
    SetFileManagerEntry(dll);
    robot::Helper fileManager;
    // Started before the setup, which has to find File Manager already running with the DLL
    // loaded.
    ASSERT_TRUE(fileManager.Start("helper_file_manager.exe", "--dll " + dll));
    robot::Debuggee setup;
    ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
    ASSERT_TRUE(setup.WaitForTrace(ChecksPassedTrace, RunTimeoutMs));
    setup.Kill();
    EXPECT_TRUE(setup.HasTrace("FMX has been unloaded"));
    EXPECT_TRUE(setup.MessageBoxes().empty());
    EXPECT_EQ(FileManagerEntry(), "");
}

TEST(FileManagerExtension, HeldOrMissingDllWaitsTwoSecondsThenMessage1044) {
    // Two ways for the exclusive open to fail until the time is up. In the second, File Manager
    // lets its own DLL go, but the entry names a file that does not exist.
    struct {
        const char* name;
        bool keep;   // File Manager keeps the DLL loaded
        bool exists; // the entry names an existing file
    } cases[] = {{"DLL stays loaded", true, true}, {"DLL does not exist", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string held = ExtensionDll();
        std::string entry = c.exists ? held : robot::NewScratchDir() + "missing.dll";
        SetFileManagerEntry(entry);
        robot::Helper fileManager;
        ASSERT_TRUE(fileManager.Start("helper_file_manager.exe",
                                      "--dll " + held + (c.keep ? " --keep" : "")));
        robot::Debuggee setup;
        ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
        ASSERT_TRUE(setup.WaitForTrace("FMX needs to be unloaded", RunTimeoutMs));
        // The clock starts at the trace and not at the program start, so the start-up before it
        // does not count as waiting. The unsigned difference stays right when the tick count
        // wraps: from 4294967290 to 10 is 16 ms.
        DWORD asked = GetTickCount();
        ASSERT_TRUE(setup.WaitForMessageBoxes(1, RunTimeoutMs));
        DWORD waited = GetTickCount() - asked;
        ASSERT_TRUE(setup.WaitForExit(RunTimeoutMs));
        EXPECT_EQ(setup.ExitCode(), 0u);
        // The whole 2000 ms run (less the moment the trace took to reach us), bounded above.
        EXPECT_GE(waited, 1900u);
        EXPECT_LE(waited, 10000u);
        auto boxes = setup.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        ExpectUnloadFailureBox(boxes[0]);
        EXPECT_TRUE(setup.HasTrace("FMX could not be unloaded"));
        EXPECT_FALSE(setup.HasTrace(ChecksPassedTrace));
        EXPECT_EQ(FileManagerEntry(), ""); // the deletion stands
    }
    // A null value deletes the key, so no entry is left for other tests.
    WritePrivateProfileStringA(Section, Key, nullptr, Ini);
}

TEST(UnresponsiveWindow, ReportedWithTitleAndClassAfterTheFiveSecondProbe) {
    // Longer than the record holds: the message names the first 127 and 63 characters.
    const std::string title = "Hung Title " + std::string(189, 'T');
    // 11 and 60 make 71 characters, and the title has 11 and 189, which is 200. Both are past
    // their limits, so the message shows whether each is cut at its own length.
    const std::string cls = "CxHungClass" + std::string(60, 'C');
    robot::Helper hung;
    // The helper sleeps for 60 seconds, longer than the 40 the test waits for the box, so the
    // window cannot start answering in between. The title has blanks and needs the quotes.
    ASSERT_TRUE(hung.Start("helper_hung_window.exe",
                           "--class " + cls + " --title \"" + title + "\" --sleep-ms 60000"));
    robot::Debuggee setup;
    DWORD started = GetTickCount();
    ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
    ASSERT_TRUE(setup.WaitForMessageBoxes(1, 40000));
    DWORD waited = GetTickCount() - started;
    ASSERT_TRUE(setup.WaitForExit(RunTimeoutMs));
    EXPECT_EQ(setup.ExitCode(), 0u);
    EXPECT_GE(waited, 5000u);
    EXPECT_LE(waited, 40000u);

    // The expected text is put together by cutting the format at its two %s, title first and class
    // second; the + 2 steps over the placeholder itself.
    std::string format = SetupString(1055);
    size_t first = format.find("%s");
    size_t second = format.find("%s", first + 2);
    std::string expected = format.substr(0, first) + title.substr(0, 127) +
                           format.substr(first + 2, second - first - 2) + cls.substr(0, 63) +
                           format.substr(second + 2);
    auto boxes = setup.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].caption, SetupTitleText());
    EXPECT_EQ(boxes[0].flags, 16u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_TRUE(setup.HasTrace("Setup detected a hung window"));
    // The hung window ends the run before the step that deals with the extension.
    EXPECT_FALSE(setup.HasTrace("Calling unload fmx"));
}

} // namespace
