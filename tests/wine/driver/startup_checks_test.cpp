// The driver's start-up under Wine, through the robot: the command line as Wine really passes
// it, the source folder, the Windows version check and the running-main-program loop.
#include "tests/robot/robot.h"
#include "tests/wine/driver/startup_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace startup;

namespace {

// Starts the setup with a full command line, waits for the trace that ends the start-up
// checks, and ends the run there (what follows is the folder dialog's business).
void RunUntilChecksPassed(robot::Debuggee& setup, const std::string& exe,
                          const std::string& commandLine) {
    // Program and command line are given apart, so a test decides itself whether the path is
    // quoted and what follows it.
    robot::StartOptions options;
    options.program = exe;
    options.commandLine = commandLine;
    ASSERT_TRUE(setup.Start(options)) << setup.LastError();
    ASSERT_TRUE(setup.WaitForTrace("Source Directory is: ", RunTimeoutMs));
    setup.Kill();
}

// Compares the whole trace. WaitForTrace is satisfied by part of one, as the wait for "Source
// Directory is: " shows, and would not notice a wrong ending such as a missing backslash.
bool HasExactTrace(const robot::Debuggee& setup, const std::string& text) {
    for (const auto& t : setup.Traces()) {
        if (t == text) return true;
    }
    return false;
}

TEST(CommandLine, QuotedProgramPathWithASpace) {
    std::string folder = robot::NewScratchDir() + "Corvex Setup";
    std::string exe = CopySetupInto(folder);
    robot::Debuggee setup;
    // The folder name has a blank, so the quotes must be what ends the program path; a cut at the
    // first blank would give the wrong source folder.
    RunUntilChecksPassed(setup, exe, "\"" + exe + "\" -argv0 C:\\Downloads\\package.exe");
    EXPECT_TRUE(HasExactTrace(setup, "Setup install file is C:\\Downloads\\package.exe"));
    EXPECT_TRUE(HasExactTrace(setup, "Source Directory is: " + folder + "\\"));
}

TEST(CommandLine, UnquotedProgramPathWithBig5AndAFolderEndingIn5C) {
    // 安裝功: the last character, 功, is A5 5C.
    std::string folder = robot::NewScratchDir() + "\xA6\x77\xB8\xCB\xA5\x5C";
    std::string exe = CopySetupInto(folder);
    robot::Debuggee setup;
    // The switch is in capitals and three blanks follow it. The path starts after them and runs to
    // the end of the line, so " extra" belongs to it.
    RunUntilChecksPassed(setup, exe, exe + " -ARGV0   D:\\pkg.exe extra");
    EXPECT_TRUE(HasExactTrace(setup, "Setup install file is D:\\pkg.exe extra"));
    // SourceDir keeps the whole folder name and ends with a real backslash after 功.
    EXPECT_TRUE(HasExactTrace(setup, "Source Directory is: " + folder + "\\"));
}

TEST(CommandLine, SwitchWithoutAPathIsNotAnOriginPath) {
    std::string exe = CopySetupInto(robot::NewScratchDir() + "plain");
    robot::Debuggee setup;
    RunUntilChecksPassed(setup, exe, "\"" + exe + "\" -argv0");
    EXPECT_TRUE(HasExactTrace(setup, "Did not find setup install file in arg list."));
    // The shorter text matches a trace with whatever path behind it, so even an empty origin path
    // would be caught.
    EXPECT_FALSE(setup.HasTrace("Setup install file is"));
}

TEST(WindowsVersion, Windows9xAndNt4AreAccepted) {
    for (const char* version : {"win95", "win98", "winme", "nt40"}) {
        // The setting goes by the name setup.exe and is read by the next process of that name, so
        // it is made anew before each start.
        ASSERT_TRUE(robot::SetWindowsVersion("setup.exe", version));
        robot::Debuggee setup;
        ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
        // EXPECT and not ASSERT, so that after a failure the setup is still ended and the next
        // version still gets its turn.
        EXPECT_TRUE(setup.WaitForTrace(ChecksPassedTrace, RunTimeoutMs)) << version;
        EXPECT_TRUE(setup.MessageBoxes().empty()) << version;
        setup.Kill();
    }
    robot::SetWindowsVersion("setup.exe", nullptr);
}

TEST(WindowsVersion, Nt351AndWin32sAreRefusedWithMessage1052) {
    for (const char* version : {"nt351", "win31"}) {
        ASSERT_TRUE(robot::SetWindowsVersion("setup.exe", version));
        robot::Debuggee setup;
        ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
        // No answer is scripted: the default one closes the box and the setup ends by itself, with
        // exit code 0 although it refused to run.
        ASSERT_TRUE(setup.WaitForExit(RunTimeoutMs)) << version;
        EXPECT_EQ(setup.ExitCode(), 0u) << version;
        auto boxes = setup.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << version;
        EXPECT_EQ(boxes[0].text, SetupString(1052)) << version;
        EXPECT_EQ(boxes[0].caption, SetupTitleText()) << version;
        EXPECT_EQ(boxes[0].flags, 16u) << version;
        EXPECT_EQ(boxes[0].owner, nullptr) << version;
        // The version is checked before the extension is dealt with, so a refused system must not
        // reach that step.
        EXPECT_FALSE(setup.HasTrace("Calling unload fmx")) << version;
    }
    robot::SetWindowsVersion("setup.exe", nullptr);
}

void ExpectRunningMessage(const robot::MessageBoxCall& box) {
    EXPECT_EQ(box.text, SetupString(1025));
    EXPECT_EQ(box.caption, SetupTitleText());
    // 21 is MB_ICONHAND, 16, plus MB_RETRYCANCEL, 5.
    EXPECT_EQ(box.flags, 21u);
    EXPECT_EQ(box.owner, nullptr);
}

TEST(MainProgramRunning, MessageRepeatsAfterEachRetryAndCancelEndsTheRun) {
    // One window of either class has to be enough, so each class gets a run of its own.
    for (const char* cls : {"CorvexWClass", "Corvex2WClass"}) {
        robot::Helper mainProgram;
        ASSERT_TRUE(mainProgram.Start("helper_window.exe",
                                      std::string("--class ") + cls + " --title Corvex"));
        robot::Debuggee setup;
        // Each Retry checks again, finds the window still open and brings the box back: two
        // retries and the Cancel make three boxes. The Cancel at the end is what gets the setup
        // out of the loop.
        setup.ScriptAnswers({IDRETRY, IDRETRY, IDCANCEL});
        ASSERT_TRUE(setup.Start(robot::SetupExePath())) << setup.LastError();
        ASSERT_TRUE(setup.WaitForExit(RunTimeoutMs)) << cls;
        EXPECT_EQ(setup.ExitCode(), 0u);
        auto boxes = setup.MessageBoxes();
        ASSERT_EQ(boxes.size(), 3u) << cls;
        for (const auto& box : boxes) ExpectRunningMessage(box);
        EXPECT_FALSE(setup.HasTrace("Calling unload fmx")) << cls;
    }
}

TEST(MainProgramRunning, RetryAfterTheWindowClosedGoesOn) {
    robot::Helper mainProgram;
    ASSERT_TRUE(mainProgram.Start("helper_window.exe", "--class CorvexWClass --title Corvex"));
    robot::Debuggee setup;
    robot::StartOptions options;
    options.program = robot::SetupExePath();
    int calls = 0;
    // The answer is worked out while the box stands. The first gets Retry with the window still
    // open, which brings the second; there the window is closed before Retry is returned, so the
    // next check finds none. A third box would get Cancel, so a fault ends the run instead of
    // looping.
    options.answer = [&](const robot::MessageBoxCall&) {
        // Second box: the user closes the main program, then presses Retry.
        if (++calls == 2) mainProgram.Stop();
        return calls <= 2 ? IDRETRY : IDCANCEL;
    };
    ASSERT_TRUE(setup.Start(options)) << setup.LastError();
    ASSERT_TRUE(setup.WaitForTrace(ChecksPassedTrace, RunTimeoutMs));
    auto boxes = setup.MessageBoxes();
    // Exactly two: one would mean that the first Retry went on despite the open window, three that
    // the closed window was still found.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) ExpectRunningMessage(box);
    EXPECT_TRUE(setup.HasTrace("Calling unload fmx"));
    setup.Kill();
}

} // namespace
