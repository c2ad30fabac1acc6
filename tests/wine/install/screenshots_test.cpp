// The pictures of the README: the real folder dialog, a message box and the progress dialog of
// setup.exe, taken by the robot while one installation runs (make screenshots runs this program
// inside a Wine virtual desktop, which draws the captions). As a test it also checks that each
// window was there to be photographed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/robot/robot.h"
#include "tests/wine/install/install_support.h"
#include "ui/resources/resource_ids.h"

using namespace install_test;

namespace {

constexpr DWORD Long = 60000; // generous upper bound of a wait, ms

TEST(SetupScreenshots, FolderDialogMessageBoxAndProgressDialog) {
    const Distribution dist = MakeDistribution(
        {{"QUICKREF.TXT", Text(40000, 1)}, {"CORVEX32.EX_", "MZ stand-in"}},
        {20000, 20000, 20000, 3000, 2000, 500, 4000}, LocalTime(2024, 5, 6, 7, 8, 10));
    robot::Debuggee setup;
    robot::StartOptions options;
    options.program = dist.dir + "setup.exe";
    const std::string invalid = StringText(1024);
    // The refusal of a relative folder really shows, so that it can be photographed; every
    // other box is answered without showing.
    options.answer = [invalid](const robot::MessageBoxCall& call) {
        return call.text == invalid ? robot::kShowBox : IDOK;
    };
    // While the third text file is being created the progress dialog is up and painted.
    std::atomic<bool> progressShot{false};
    const std::string third = "LICENSE.TXT";
    setup.BreakOnCall("kernel32.dll", "_lcreat", 1, [&](robot::BreakContext& ctx) {
        const std::string path = ctx.String(ctx.Argument(0));
        if (path.size() < third.size() ||
            path.compare(path.size() - third.size(), third.size(), third) != 0)
            return robot::AfterBreak::Keep;
        HWND progress = robot::FindWindowOf(setup.ProcessId(), "#32770", nullptr);
        progressShot = progress != nullptr && robot::Screenshot(progress, "progress_dialog.png");
        return robot::AfterBreak::Remove;
    });
    ASSERT_TRUE(setup.Start(options)) << setup.LastError();

    HWND dialog = robot::WaitForDialog(setup.ProcessId(), nullptr, Long);
    ASSERT_NE(dialog, nullptr);
    // The dialog shows before it has painted its controls: wait for the proposal, let the
    // dialog answer once more (its queue is then through the paint messages), and give the
    // display a moment.
    for (int i = 0; i < 100 && robot::ControlText(dialog, IDC_FOLDER_EDIT).empty(); ++i) Sleep(50);
    DWORD_PTR ignored = 0;
    EXPECT_TRUE(robot::SendWithTimeout(dialog, WM_NULL, 0, 0, &ignored));
    Sleep(300);
    EXPECT_TRUE(robot::Screenshot(dialog, "folder_dialog.png"));

    ASSERT_TRUE(robot::SetControlText(dialog, IDC_FOLDER_EDIT, "Apps"));
    ASSERT_TRUE(robot::ClickButton(dialog, IDOK));
    robot::ShownBox box = robot::WaitForShownBox(setup.ProcessId(), Long);
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, invalid);
    EXPECT_TRUE(robot::Screenshot(box.window, "message_box.png"));
    ASSERT_TRUE(robot::ClickButton(box.window, IDOK));
    ASSERT_TRUE(robot::WaitForWindowGone(box.window, Long));

    const std::string folder = robot::NewScratchDir() + "Corvex";
    ASSERT_TRUE(robot::SetControlText(dialog, IDC_FOLDER_EDIT, folder));
    ASSERT_TRUE(robot::ClickButton(dialog, IDOK));
    ASSERT_TRUE(setup.WaitForExit(Long));
    EXPECT_TRUE(progressShot);
    EXPECT_TRUE(Exists(folder + "\\QUICKREF.TXT"));
}

} // namespace
