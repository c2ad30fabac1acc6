// The bench proves itself: code page 950 in the prefix, the robot's debug loop on its own test
// debuggee (traces, message boxes answered or shown, a breakpoint on _lcreat, the reported
// Windows version), the helper programs, pixels, a screenshot and the in-process watcher.
#include "tests/robot/robot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kRunMs = 20000; // a generous bound for one short debuggee run

// In the tests the unqualified name calls this path function; the class that runs the process is
// written robot::Debuggee.
std::string Debuggee() {
    return robot::HelperPath("helper_debuggee.exe");
}

// True when the file cannot be opened for exclusive read and write at the moment, as the
// setup opens the files it waits for.
bool FileInUse(const std::string& path) {
    // Share mode 0 asks for the file alone, so a handle that another process has open for reading
    // or writing makes the call fail. OPEN_EXISTING keeps the probe from creating a file that is
    // not there.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // Of the failures, a sharing violation alone means "in use". A missing file gives false here,
    // so callers that need the file to exist have to make sure of that themselves.
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

// Polls FileInUse every 20 ms. The probe comes before the deadline check, so a timeout of 0 still
// makes one attempt, and a path that does not exist counts as free at once.
bool WaitForFileFree(const std::string& path, DWORD timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (FileInUse(path)) {
        if (Clock::now() >= deadline) return false;
        Sleep(20);
    }
    return true;
}

TEST(BenchPrefix, RunsWithCodePage950AndBig5LeadBytes) {
    EXPECT_TRUE(robot::IsCodePage950());
    // 功 is A5 5C in code page 950: its trail byte is a backslash.
    EXPECT_TRUE(IsDBCSLeadByte(0xA5));
    // A backslash can be the second byte of a character but does not start one. Code that walks
    // such text has to test for the lead byte first and step over the pair, or it takes half a
    // character for a path separator.
    EXPECT_FALSE(IsDBCSLeadByte('\\'));
    EXPECT_TRUE(robot::PathExists(robot::HelperPath("helper_debuggee.exe")));
}

TEST(BenchDebuggee, CollectsEveryTraceInOrderWithItsExactBytes) {
    robot::Debuggee program;
    // The quoted argument has to arrive as one trace, blanks included. In the last one the byte 5C
    // stands right before the closing quote, where a parser that goes byte by byte would see an
    // escaped quote and run on into --exit.
    ASSERT_TRUE(program.Start(
        Debuggee(), "--trace first --trace \"second with blanks\" --trace \"\xA5\x5C\" --exit 7"))
        << program.LastError();
    ASSERT_TRUE(program.WaitForExit(kRunMs));
    EXPECT_EQ(program.ExitCode(), 7u);
    std::vector<std::string> expected = {"first", "second with blanks", "\xA5\x5C"};
    // Comparing whole vectors checks number, order and bytes together: a lost, doubled or swapped
    // trace fails.
    EXPECT_EQ(program.Traces(), expected);
}

TEST(BenchDebuggee, AnswersMessageBoxesAsScriptedWithoutShowingThem) {
    robot::Debuggee program;
    // Set before Start, so the script is in place before the first box can come up. Answers are
    // used up in order: Retry for the first box, Cancel for the second, none for the third.
    program.ScriptAnswers({IDRETRY, IDCANCEL});
    ASSERT_TRUE(program.Start(Debuggee(),
                              "--window --box \"line one\\nline two\" --box again --bare-box bare"))
        << program.LastError();
    ASSERT_TRUE(program.WaitForExit(kRunMs));

    std::vector<robot::MessageBoxCall> boxes = program.MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    std::vector<std::string> traces = program.Traces();
    // One trace for the owner window, then one per box, so the answer to boxes[i] is in traces[i +
    // 1].
    ASSERT_EQ(traces.size(), 4u);
    unsigned long owner = 0;
    // The debuggee prints its own window handle in hex. Comparing it with the recorded argument
    // shows that the call was read with the owner it was really given.
    ASSERT_EQ(std::sscanf(traces[0].c_str(), "owner %lx", &owner), 1) << traces[0];
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(boxes[0].owner), owner);
    // The command line carries a backslash and an n, and the debuggee turns the two into a real
    // line break before it calls MessageBox.
    EXPECT_EQ(boxes[0].text, "line one\nline two");
    EXPECT_TRUE(boxes[0].hasCaption);
    EXPECT_EQ(boxes[0].caption, "Helper caption");
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONHAND));
    EXPECT_FALSE(boxes[0].shown);
    // The debuggee traces the value it got back: IDRETRY is 4, IDCANCEL is 2, and further down
    // IDOK is 1. This shows that the scripted answer reached the caller and was not merely
    // recorded.
    EXPECT_EQ(traces[1], "box answered 4");
    EXPECT_EQ(traces[2], "box answered 2");
    // Nothing scripted is left for the third: the default answer, IDOK.
    EXPECT_EQ(boxes[2].owner, nullptr);
    EXPECT_FALSE(boxes[2].hasCaption);
    EXPECT_EQ(boxes[2].flags, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[2].result, IDOK);
    EXPECT_EQ(traces[3], "bare box answered 1");
}

TEST(BenchDebuggee, LetsABoxShowAndRecordsTheButtonPressedThroughItsWindow) {
    robot::Debuggee program;
    // With this default the real box opens and the debuggee stays inside the call until a button
    // is pressed. The click below therefore has to come before the wait for the exit.
    program.SetDefaultAnswer(robot::kShowBox);
    ASSERT_TRUE(program.Start(Debuggee(), "--window --box \"shown\\nfor real\""))
        << program.LastError();
    robot::ShownBox box = robot::WaitForShownBox(program.ProcessId(), kRunMs);
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.caption, "Helper caption");
    EXPECT_EQ(box.text, "shown\nfor real");
    // The owner read from the box is checked against a separate search for the debuggee's window
    // by its class.
    EXPECT_EQ(box.owner, robot::FindWindowOf(program.ProcessId(), "CxDebuggeeOwner", nullptr));
    std::vector<int> ids;
    for (const robot::BoxButton& button : box.buttons) ids.push_back(button.id);
    EXPECT_EQ(ids, (std::vector<int>{IDRETRY, IDCANCEL}));
    // From another process the icon cannot be told; type and default button can.
    EXPECT_EQ(box.flags & ~static_cast<UINT>(MB_ICONMASK),
              static_cast<UINT>(MB_RETRYCANCEL | MB_DEFBUTTON1));
    EXPECT_FALSE(box.iconKnown);
    // Cancel is the second button and not the default one, so the result shows that the chosen
    // button was pressed.
    ASSERT_TRUE(robot::ClickButton(box.window, IDCANCEL));
    ASSERT_TRUE(program.WaitForExit(kRunMs));

    // The same box seen from the other side: ShownBox was read from the window on screen, while
    // this record comes from the call in the debuggee and holds its result.
    std::vector<robot::MessageBoxCall> boxes = program.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].shown);
    EXPECT_TRUE(boxes[0].finished);
    EXPECT_EQ(boxes[0].result, IDCANCEL);
    EXPECT_TRUE(program.HasTrace("box answered 2"));
}

TEST(BenchDebuggee, StopsAtTheChosenCallAndCanMakeItFail) {
    std::string dir = robot::NewScratchDir();
    ASSERT_FALSE(dir.empty());
    std::string files[3] = {dir + "one.txt", dir + "two.txt", dir + "three.txt"};
    robot::Debuggee program;
    std::vector<std::string> seen;
    // Starts as true so that the check after the run can pass only if the callback ran at hit 2
    // and found no file.
    bool secondExistedAtBreak = true;
    // The 2 makes the callback start with the second call; the first is counted but not reported.
    // The lambda writes to locals of this test by reference, so they have to live until the
    // debuggee has ended.
    program.BreakOnCall("kernel32.dll", "_lcreat", 2, [&](robot::BreakContext& at) {
        EXPECT_EQ(at.debuggee, &program);
        seen.push_back(at.String(at.Argument(0)));
        if (at.hit == 2) secondExistedAtBreak = robot::PathExists(files[1]);
        if (at.hit == 3) {
            // _lcreat takes two 4-byte arguments and, being stdcall, removes them from the stack
            // itself. A skipped call has to drop the same 8 bytes, or the debuggee would go on
            // with a wrong stack pointer. HFILE_ERROR is -1, which becomes 0xFFFFFFFF as a DWORD.
            at.SkipCall(static_cast<DWORD>(HFILE_ERROR), 8);
            return robot::AfterBreak::Remove;
        }
        return robot::AfterBreak::Keep;
    });
    // Four calls on three names: the last repeats files[0], so a call after the removed breakpoint
    // can be told from the skipped one by its result.
    ASSERT_TRUE(program.Start(Debuggee(), "--create " + files[0] + " --create " + files[1] +
                                              " --create " + files[2] + " --create " + files[0]))
        << program.LastError();
    EXPECT_TRUE(program.WaitForCalls("kernel32.dll", "_lcreat", 3, kRunMs));
    ASSERT_TRUE(program.WaitForExit(kRunMs));
    EXPECT_FALSE(program.WaitForCalls("kernel32.dll", "_lcreat", 4, 100)) << "removed after 3";

    // files[0] is missing from the list twice over: its first call came before the callback's
    // starting hit, its second after the breakpoint was removed.
    EXPECT_EQ(seen, (std::vector<std::string>{files[1], files[2]}));
    EXPECT_FALSE(secondExistedAtBreak) << "the callback runs before the call does its work";
    EXPECT_TRUE(robot::PathExists(files[0]));
    EXPECT_TRUE(robot::PathExists(files[1]));
    // The skipped call returned an error without running, so no file was made.
    EXPECT_FALSE(robot::PathExists(files[2]));
    // After Remove the fourth call runs untouched and is no longer counted.
    EXPECT_EQ(program.CallCount("kernel32.dll", "_lcreat"), 3);
    std::vector<std::string> traces = program.Traces();
    ASSERT_EQ(traces.size(), 4u);
    // Traces follow the calls, so index 2 is the third call, the one that was made to fail. Its
    // neighbours got real handles.
    EXPECT_NE(traces[1], "_lcreat gave -1");
    EXPECT_EQ(traces[2], "_lcreat gave -1");
    EXPECT_NE(traces[3], "_lcreat gave -1");
}

TEST(BenchPrefix, ReportsTheWindowsVersionSetPerProgram) {
    // The minor version is in the second byte: 0x0A04 is 4.10 and 0x3303 is 3.51, as 0x33 is 51.
    // win95 and nt40 share 0x0004, so the high bit alone tells them apart, which is why both parts
    // are checked.
    struct {
        const char* version;
        DWORD majorMinor; // low word of GetVersion: major in the low byte
        bool nt;          // high bit clear on the NT platform
    } cases[] = {
        {"win95", 0x0004, false},
        {"win98", 0x0A04, false},
        {"nt40", 0x0004, true},
        {"nt351", 0x3303, true},
    };
    for (const auto& c : cases) {
        // The setting goes by program name, not by process, so it has to be made before the start
        // that is meant to see it.
        ASSERT_TRUE(robot::SetWindowsVersion("helper_debuggee.exe", c.version));
        robot::Debuggee program;
        ASSERT_TRUE(program.Start(Debuggee(), "--version")) << program.LastError();
        ASSERT_TRUE(program.WaitForExit(kRunMs)) << c.version;
        std::vector<std::string> traces = program.Traces();
        ASSERT_EQ(traces.size(), 1u) << c.version;
        unsigned long version = 0;
        ASSERT_EQ(std::sscanf(traces[0].c_str(), "version %lx", &version), 1);
        EXPECT_EQ(version & 0xFFFF, c.majorMinor) << c.version;
        EXPECT_EQ((version & 0x80000000) == 0, c.nt) << c.version;
    }
    ASSERT_TRUE(robot::SetWindowsVersion("helper_debuggee.exe", nullptr));
}

TEST(BenchHelpers, WindowOfAGivenClassAndTitleStaysUntilStopped) {
    robot::Helper window;
    ASSERT_TRUE(window.Start("helper_window.exe", "--class CorvexWClass --title \"Corvex 2\""));
    // There is no waiting here: the test relies on Start returning once the helper's window
    // exists.
    HWND found = robot::FindWindowOf(window.ProcessId(), "CorvexWClass", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(robot::WindowText(found), "Corvex 2");
    EXPECT_TRUE(robot::IsVisible(found));
    // A plain search across all processes finds the same window. That is how a program that looks
    // for another one by class name would see it.
    EXPECT_EQ(FindWindowA("CorvexWClass", nullptr), found);
    EXPECT_EQ(window.Stop(), 0u);
    EXPECT_FALSE(IsWindow(found));
}

TEST(BenchWindows, ReadsAndSetsControlTextsAndPressesButtons) {
    robot::Helper helper;
    ASSERT_TRUE(
        helper.Start("helper_window.exe", "--class CxControls --title Controls --controls"));
    HWND window = robot::WaitForWindow(helper.ProcessId(), "CxControls", "Controls", 5000);
    ASSERT_NE(window, nullptr);
    // The helper's edit control has the id 100; the class check below makes sure that the texts
    // are set in an edit and not in some other control.
    HWND edit = robot::Control(window, 100);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(robot::ClassName(edit), "Edit");
    EXPECT_TRUE(robot::IsControlEnabled(window, IDOK));
    // Cancel is disabled yet visible, so the two queries cannot pass by giving the same answer.
    EXPECT_FALSE(robot::IsControlEnabled(window, IDCANCEL));
    EXPECT_TRUE(robot::IsControlVisible(window, IDCANCEL));
    EXPECT_EQ(robot::ControlText(window, IDOK), "OK");

    ASSERT_TRUE(robot::SetControlText(window, 100, "C:\\Apps"));
    EXPECT_EQ(robot::ControlText(window, 100), "C:\\Apps");
    // The helper counts the change notifications in its title. A count of 1 shows that setting the
    // text caused one notification, as a user's edit would.
    EXPECT_EQ(robot::WindowText(window), "changed 1") << "WM_SETTEXT notifies EN_CHANGE";
    // Typing adds to what is there: "C:\Apps" and "\x y" give "C:\Apps\x y", the text expected in
    // the title after OK.
    ASSERT_TRUE(robot::TypeText(edit, "\\x y"));
    ASSERT_TRUE(robot::ClickButton(window, IDOK));
    // The press is posted: the title changes once the window has handled it.
    EXPECT_NE(robot::WaitForWindow(helper.ProcessId(), "CxControls", "OK: C:\\Apps\\x y", 5000),
              nullptr)
        << robot::WindowText(window);

    ASSERT_TRUE(robot::SetControlText(window, 100, "again"));
    // The same handler is reached by a posted command instead of a button press. The new text
    // "again" keeps the title left by the first press from satisfying the wait.
    ASSERT_TRUE(robot::PostCommand(window, IDOK));
    EXPECT_NE(robot::WaitForWindow(helper.ProcessId(), "CxControls", "OK: again", 5000), nullptr)
        << robot::WindowText(window);
    EXPECT_EQ(helper.Stop(), 0u);
    EXPECT_TRUE(robot::WaitForWindowGone(window, 1000));
}

TEST(BenchHelpers, HungWindowFailsAMessageWithTimeOut) {
    robot::Helper hung;
    ASSERT_TRUE(hung.Start("helper_hung_window.exe", "--class CxHung --title Hung"));
    // Finding it by its title does not wait on it.
    auto begin = Clock::now();
    HWND found = robot::FindWindowOf(hung.ProcessId(), "CxHung", "Hung");
    ASSERT_NE(found, nullptr);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(),
              1000);
    begin = Clock::now();
    DWORD_PTR result = 0;
    // WM_NULL asks nothing of the window, so not being answered in time is what makes it fail. The
    // bounds below show that the call waited its full second and then came back.
    EXPECT_FALSE(robot::SendWithTimeout(found, WM_NULL, 0, 0, &result, 1000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 10000);
    hung.Stop();
}

TEST(BenchHelpers, FileManagerHoldsTheExtensionUntilMessage1543) {
    // A copy in a new folder, so that whether the file is in use depends on the helper started
    // here and not on others that use the original module.
    std::string dll = robot::NewScratchDir() + "cxext.dll";
    ASSERT_TRUE(CopyFileA(robot::HelperPath("helper_module.dll").c_str(), dll.c_str(), FALSE));

    robot::Helper keeper;
    ASSERT_TRUE(keeper.Start("helper_file_manager.exe", "--dll " + dll + " --keep"));
    HWND keeperFrame = FindWindowA("WFS_Frame", nullptr);
    ASSERT_NE(keeperFrame, nullptr);
    PostMessageA(keeperFrame, 1543, 0, 0);
    // PostMessage returns before the window has handled the message. To show that nothing is
    // released, the test has to give the helper time to react first.
    Sleep(300);
    EXPECT_TRUE(FileInUse(dll)) << "--keep holds the DLL through message 1543";
    // Both helpers end with exit code 1, with and without --keep, so the code does not tell
    // whether the DLL was released; the probe of the file does.
    EXPECT_EQ(keeper.Stop(), 1u);

    // The first helper has to be stopped by now: it held the same DLL, and the file would
    // otherwise stay in use whatever this one does.
    robot::Helper manager;
    ASSERT_TRUE(manager.Start("helper_file_manager.exe", "--dll " + dll));
    HWND frame = robot::FindWindowOf(manager.ProcessId(), "WFS_Frame", nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(FileInUse(dll));
    PostMessageA(frame, 1543, 0, 0);
    EXPECT_TRUE(WaitForFileFree(dll, 5000));
    EXPECT_EQ(manager.Stop(), 1u);
}

TEST(BenchHelpers, HeldFileCannotBeOpenedUntilTheHolderLetsGo) {
    std::string path = robot::NewScratchDir() + "held.txt";
    robot::Helper holder;
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--create --file " + path));
    EXPECT_TRUE(FileInUse(path));
    EXPECT_EQ(holder.Stop(), 0u);
    // One probe is enough here, without polling: the holder's process has ended, and Windows
    // closes a process's handles with it.
    EXPECT_FALSE(FileInUse(path));

    // With a time limit it lets go by itself, not before.
    ASSERT_TRUE(holder.Start("helper_hold_file.exe", "--file " + path + " --ms 500"));
    auto begin = Clock::now();
    ASSERT_TRUE(WaitForFileFree(path, 10000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    // Less than the 500 ms of the helper, because the clock starts after Start returns and part of
    // the hold has passed by then.
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 10000);
}

TEST(BenchScreen, ReadsPixelsAndWritesAScreenshot) {
    robot::Helper window;
    ASSERT_TRUE(window.Start("helper_window.exe", "--class CxShot --title Screenshot"));
    HWND found = robot::FindWindowOf(window.ProcessId(), "CxShot", nullptr);
    ASSERT_NE(found, nullptr);
    // Brought to the front so that another window does not lie over the area whose pixels are
    // read.
    SetForegroundWindow(found);
    Sleep(300); // let it paint

    robot::Pixels client = robot::CaptureClient(found);
    ASSERT_GT(client.width, 100);
    ASSERT_GT(client.height, 100);
    COLORREF background = GetSysColor(COLOR_WINDOW);
    // COLORREF keeps red in the low byte, while Pixels has it in the high one of the three. Red
    // 255, green 128, blue 0 is 0x0080FF as a COLORREF and 0xFF8000 here. ClientPixel below
    // returns a COLORREF and needs no swap.
    uint32_t expected =
        (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    EXPECT_EQ(client.At(client.width / 2, client.height / 2), expected);
    EXPECT_EQ(robot::ClientPixel(found, 10, 10), background);

    std::string path = robot::ScreenshotDir() + "bench_smoke_window.png";
    ASSERT_TRUE(robot::Screenshot(found, path));
    // Binary mode matters: in text mode the line ends inside the PNG signature would be translated
    // and the comparison would fail.
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Three bytes for each client pixel, so 200 by 100 would need more than 60000. A plain window
    // would shrink to far less when compressed, so this holds only while the screenshot's pixel
    // data is stored uncompressed.
    ASSERT_GT(bytes.size(), 3u * client.width * client.height);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
}

// A scenario of `make screenshots`: a real zh-TW message box of the debuggee, drawn with the
// bench's CJK font ("安裝程式" / "功能測試" in code page 950).
TEST(BenchScreenshots, MessageBoxWithChineseText) {
    robot::Debuggee program;
    program.SetDefaultAnswer(robot::kShowBox);
    // The second line begins with A5 5C followed by AF. The debuggee has to turn the written
    // backslash and n into a line break but leave this 5C alone, as it is half of a character.
    ASSERT_TRUE(program.Start(Debuggee(), "--window --box \"\xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1"
                                          "\\n\xA5\x5C\xAF\xE0\xB4\xFA\xB8\xD5\""))
        << program.LastError();
    robot::ShownBox box = robot::WaitForShownBox(program.ProcessId(), kRunMs);
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, "\xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1\n\xA5\x5C\xAF\xE0\xB4\xFA\xB8\xD5");
    Sleep(300); // let it paint
    robot::Pixels pixels = robot::CaptureClient(box.window);
    ASSERT_GT(pixels.width, 0);
    // The text is drawn: the box is not one flat colour.
    bool varied = false;
    // Each pixel is compared with the first; one that differs is enough. With no pixels the loop
    // does not run, so rgb[0] is not read.
    for (uint32_t pixel : pixels.rgb) varied = varied || pixel != pixels.rgb[0];
    EXPECT_TRUE(varied);
    EXPECT_TRUE(robot::Screenshot(box.window, "bench_message_box.png"));
    EXPECT_TRUE(robot::Screenshot(nullptr, "bench_screen.png"));
    // The box has to stay open until the pictures are taken; pressing Retry then lets the debuggee
    // return from the call and end.
    ASSERT_TRUE(robot::ClickButton(box.window, IDRETRY));
    ASSERT_TRUE(program.WaitForExit(kRunMs));
    EXPECT_TRUE(program.HasTrace("box answered 4"));
}

TEST(BenchWatcher, PressesTheButtonOfEachBoxOfItsOwnProcess) {
    // MessageBoxA blocks this thread until a button is pressed, so the watcher has to exist before
    // the first call. Its button is OK until SetButton changes it for the boxes that follow.
    robot::MessageBoxWatcher watcher;
    EXPECT_EQ(MessageBoxA(nullptr, "watched\ntext", "Watched caption", MB_OKCANCEL), IDOK);
    watcher.SetButton(IDCANCEL);
    // With a null caption Windows puts in a title of its own, so only the text of this box is
    // compared below. OK is its first button and Cancel the one asked for, so the two cannot be
    // confused.
    EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_OKCANCEL | MB_ICONHAND | MB_DEFBUTTON2),
              IDCANCEL);
    // A button the box does not have: the first one it has.
    EXPECT_EQ(MessageBoxA(nullptr, "third", "Only OK", MB_OK), IDOK);
    // Asserted before the list is read, because the checks below index three entries.
    ASSERT_TRUE(watcher.WaitForBoxes(3, 1000));
    std::vector<robot::ShownBox> boxes = watcher.Boxes();
    EXPECT_EQ(boxes[0].caption, "Watched caption");
    EXPECT_EQ(boxes[0].text, "watched\ntext");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[1].text, "second");
    EXPECT_EQ(boxes[2].caption, "Only OK");
    // In its own process the box's flags read back whole.
    UINT expected[] = {MB_OKCANCEL, MB_OKCANCEL | MB_ICONHAND | MB_DEFBUTTON2, MB_OK};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(boxes[i].iconKnown) << i;
        EXPECT_EQ(boxes[i].flags, expected[i]) << i;
    }
}

// An in-memory dialog template like the setup's folder dialog: a label of id -1 and OK.
struct LabelDialog {
    // A dialog template has to start on a 4-byte boundary, which a WORD array alone would not
    // ensure. The template built by the constructor takes 63 of the 128 words; more items or
    // longer texts must stay within the array.
    alignas(4) WORD words[128] = {};
    size_t at = 0;
    void Put(WORD w) { words[at++] = w; }
    // The loop tests after it has copied, so the closing zero is written too, and an empty text
    // still gives one zero word, as the format needs.
    void PutText(const wchar_t* text) {
        do Put(static_cast<WORD>(*text));
        while (*text++ != L'\0');
    }
    // Items have to start on a 4-byte boundary. As at counts 2-byte words, that means an even
    // index: 29 becomes 30, and 30 stays.
    void Align() { at = (at + 1) & ~size_t{1}; }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const wchar_t* text) {
        Align();
        auto* item = reinterpret_cast<DLGITEMTEMPLATE*>(&words[at]);
        *item = {style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
        at += sizeof(DLGITEMTEMPLATE) / sizeof(WORD);
        // 0xFFFF says that the next word is the number of a built-in window class and not the
        // start of a class name: 0x0080 is a button, 0x0082 a static text.
        Put(0xFFFF);
        Put(atom);
        PutText(text);
        Put(0); // no creation data
    }
    LabelDialog() {
        // The 2 in the header is the number of items and has to match the calls of Item below. The
        // style is without DS_SETFONT, so no font data may follow the title.
        auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words);
        *dialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 2, 10, 10, 160, 60};
        at = sizeof(DLGTEMPLATE) / sizeof(WORD);
        Put(0); // no menu
        Put(0); // standard class
        PutText(L"Not a message box");
        Item(SS_LEFT, 8, 8, 100, 10, 0xFFFF, 0x0082, L"Label");
        Item(BS_DEFPUSHBUTTON, 8, 30, 50, 14, IDOK, 0x0080, L"OK");
    }
};

TEST(BenchWindows, ADialogWithALabelOfIdMinusOneIsNotAMessageBox) {
    LabelDialog source;
    // A modeless dialog, so the call returns and the test can go on while it stands. WS_VISIBLE in
    // the template shows it without a further call.
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                             reinterpret_cast<DLGTEMPLATE*>(source.words), nullptr,
                                             nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    // Makes sure that the label really has the id -1, taken as 0xFFFF in a WORD. Without it the
    // test would pass without trying the case it is about.
    ASSERT_NE(GetDlgItem(dialog, 0xFFFF), nullptr);
    robot::MessageBoxWatcher watcher;
    // Tries the search from outside and, by its 300 ms, also gives the watcher time to act on the
    // dialog wrongly.
    EXPECT_EQ(robot::WaitForShownBox(GetCurrentProcessId(), 300).window, nullptr);
    EXPECT_TRUE(IsWindow(dialog)) << "the watcher left it alone";
    EXPECT_TRUE(watcher.Boxes().empty());
    DestroyWindow(dialog);
}

TEST(BenchGuard, FailsTheTestWhenABoxOfItsOwnProcessStandsUnanswered) {
    robot::SetStrayBoxLimit(2);
    int answer = 0;
    auto begin = Clock::now();
    // This thread is blocked inside MessageBoxA while the limit runs out, so the failure has to be
    // accepted from another thread too; the plain macro looks at the current thread alone.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        answer = MessageBoxA(nullptr, "nobody\nanswers", "Stray", MB_OKCANCEL),
        "stood unanswered for 2 s: caption \"Stray\", text \"nobody\nanswers\"");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    // The short limit is for this test; a slow box in a later one must not be failed after 2
    // seconds.
    robot::SetStrayBoxLimit(60);
    EXPECT_EQ(answer, IDOK); // its first button
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 15000);
}

} // namespace
