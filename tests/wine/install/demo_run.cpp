// demo_run DIST_DIR [--interactive]: runs the setup of a distribution under the robot, in the
// bench's prefix, and says how far it went. Without --interactive the robot accepts the
// proposed folder and answers every message box with OK; with it, the user drives the real
// windows and the robot only watches. `make demo` runs it through tests/wine/wine-run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/robot/robot.h"
#include "tests/wine/install/install_support.h"
#include "ui/resources/resource_ids.h"

using namespace install_test;

namespace {

const char* const Texts[] = {"README.TXT",   "CORVEX.TXT",  "LICENSE.TXT", "VENDOR.TXT",
                             "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"};

void Say(const std::string& text) {
    std::printf("demo: %s\n", text.c_str());
    std::fflush(stdout);
}

// A picture of a window of the setup, into the screenshot folder.
void Photograph(HWND window, const char* name) {
    if (robot::Screenshot(window, name)) Say(std::string("screenshot ") + name);
}

// While the third text file is being created the progress dialog is up and painted.
void PhotographProgressDialog(robot::Debuggee& setup) {
    const std::string third = Texts[2];
    setup.BreakOnCall("kernel32.dll", "_lcreat", 1, [third, &setup](robot::BreakContext& ctx) {
        const std::string path = ctx.String(ctx.Argument(0));
        if (path.size() < third.size() ||
            path.compare(path.size() - third.size(), third.size(), third) != 0)
            return robot::AfterBreak::Keep;
        if (HWND progress = robot::FindWindowOf(setup.ProcessId(), "#32770", nullptr))
            Photograph(progress, "demo_progress_dialog.png");
        return robot::AfterBreak::Remove;
    });
}

// Follows the folder dialog until it closes; returns the last folder it showed.
std::string FollowFolderDialog(robot::Debuggee& setup, HWND dialog, bool interactive) {
    for (int i = 0; i < 100 && robot::ControlText(dialog, IDC_FOLDER_EDIT).empty(); ++i) Sleep(50);
    std::string folder = robot::ControlText(dialog, IDC_FOLDER_EDIT);
    Say("folder dialog open, proposing " + folder);
    if (!interactive) {
        DWORD_PTR ignored = 0;
        robot::SendWithTimeout(dialog, WM_NULL, 0, 0, &ignored); // through its paint messages
        Sleep(300);
        Photograph(dialog, "demo_folder_dialog.png");
        robot::ClickButton(dialog, IDOK);
        Say("pressed OK");
    }
    while (IsWindow(dialog) && !setup.HasExited()) {
        std::string now = robot::ControlText(dialog, IDC_FOLDER_EDIT);
        if (!now.empty()) folder = now;
        Sleep(100);
    }
    return folder;
}

void Report(const robot::Debuggee& setup, const std::string& folder) {
    for (const auto& box : setup.MessageBoxes())
        Say("message box (flags " + std::to_string(box.flags) + "): " + box.text);
    const std::string dir = folder + "\\";
    int texts = 0;
    for (const char* t : Texts) texts += Exists(dir + t);
    Say(std::to_string(texts) + " of 7 text files in " + folder);
    for (const char* f : {"CXSHLSTB.DLL", "CORVEX32.EXE", "cxshlex1.dll", "CORVEX.HLP",
                          "QUICKREF.TXT", "CXTYPES.INI"})
        Say(std::string(f) + (Exists(dir + f) ? " installed" : " not installed"));
    for (int i = 0; i < 50 && !Exists(dir + "CXLAUNCH.TXT"); ++i) Sleep(100);
    if (Exists(dir + "CXLAUNCH.TXT")) {
        // The stand-in main program writes its command line, then its current folder.
        std::string record = ReadBytes(dir + "CXLAUNCH.TXT");
        while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
            record.pop_back();
        const size_t end = record.find_first_of("\r\n");
        Say("the main program was started with the command line: " + record.substr(0, end));
        if (end != std::string::npos)
            Say("in the current folder: " + record.substr(record.find_first_not_of("\r\n", end)));
    } else
        Say("the main program was not started");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: demo_run DIST_DIR [--interactive]\n", stderr);
        return 64;
    }
    const bool interactive = argc > 2 && std::strcmp(argv[2], "--interactive") == 0;
    std::string dist = robot::WinePath(argv[1]);
    if (dist.back() != '\\') dist += '\\';

    robot::Debuggee setup;
    robot::StartOptions options;
    options.program = dist + "setup.exe";
    options.defaultAnswer = interactive ? robot::kShowBox : IDOK;
    if (!interactive) PhotographProgressDialog(setup);
    if (!setup.Start(options)) {
        Say("setup.exe did not start: " + setup.LastError());
        return 1;
    }
    Say("started " + options.program);
    HWND dialog = robot::WaitForDialog(setup.ProcessId(), nullptr, 60000);
    if (!dialog) {
        Say("the folder dialog did not appear");
        setup.WaitForExit(1000);
        Report(setup, "C:\\Program Files\\Corvex");
        return 1;
    }
    const std::string folder = FollowFolderDialog(setup, dialog, interactive);
    if (!setup.WaitForExit(interactive ? 3600000 : 120000)) {
        Say("setup did not end in time");
        return 1;
    }
    Say("setup ended");
    Report(setup, folder);
    return 0;
}
