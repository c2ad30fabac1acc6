// The main flow: start-up state, environment checks, OriginPath and the source folder, then
// the installation itself.
#include "driver/setup_main.h"

#include "common/path_text.h"
#include "deploy/file_exists.h"
#include "driver/command_tail.h"
#include "driver/handoff.h"
#include "driver/progress_phase.h"
#include "driver/setup_state.h"
#include "driver/startup_checks.h"
#include "driver/trace_log.h"
#include "ui/message_text.h"
#include "ui/string_loader.h"

namespace {

constexpr int StrSetupTitle = 1021;

void ReadOriginPathFrom(const char* commandTail) {
    if (ReadOriginPath(commandTail, OriginPath, sizeof OriginPath)) {
        TraceLog("Setup install file is %s", OriginPath);
    } else {
        TraceLog("Did not find setup install file in arg list.");
    }
}

void DetermineSourceDir() {
    TraceLog("Determining source directory");
    DWORD length = GetModuleFileNameA(InstanceHandle, SourceDir, sizeof SourceDir);
    if (length == 0) SourceDir[0] = '\0';
    SourceDir[sizeof SourceDir - 1] = '\0'; // a cut name comes back without NUL on some systems
    if (FileExists(SourceDir)) SetupFileTime = FoundFile.ftLastWriteTime;
    CutAfterLastSeparator(SourceDir, Separators::Backslash);
    TraceLog("Source Directory is: %s", SourceDir);
}

// The checks of the start-up; false when one of them ended the run.
bool PassStartupChecks() {
    if (!CheckWindowsVersion()) return false;
    if (!WaitForMainProgramToClose()) return false;
    UnresponsiveWindowInfo hung;
    if (FindUnresponsiveWindow(hung)) {
        TraceLog("Setup detected a hung window that will prevent DDE conversations from working");
        ReportUnresponsiveWindow(hung);
        return false;
    }
    TraceLog("Calling unload fmx");
    return UnloadFileManagerExtension();
}

} // namespace

int SetupMain(HINSTANCE instance, const char* commandTail) {
    TraceLog("Setup has been started");
    InstanceHandle = instance;
    LoadStringText(StrSetupTitle, SetupTitle, sizeof SetupTitle);
    ActiveCursor = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(ActiveCursor);

    if (!PassStartupChecks()) return 0;
    ReadOriginPathFrom(commandTail);
    DetermineSourceDir();

    if (!ChooseInstallFolder()) return 0;
    const bool ok = RunProgressPhase();
    // The main program gets its final name while the progress dialog still shows;
    // when that fails the dialog stays up, unhidden, until the process ends.
    if (ok && !FinaliseMainProgram(ProgressDialog, InstallDir, MainExeName)) {
        ShowMessageId(nullptr, 1006, MB_ICONINFORMATION);
        return 0;
    }
    if (!EndProgressPhase(ok)) return 0;
    LaunchMainProgram();
    return 0;
}
