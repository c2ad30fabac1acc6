// Start-up checks: Windows version, a running copy of the main program, a hung top-level
// window (it would block the DDE conversations of the hand-off), and the File Manager
// extension of an earlier version.
#include "driver/startup_checks.h"

#include "common/bounded_text.h"
#include "driver/exclusive_open.h"
#include "driver/setup_state.h"
#include "driver/trace_log.h"
#include "ui/message_text.h"

#include <windows.h>

namespace {

constexpr int MsgWrongWindows = 1052;
constexpr int MsgMainProgramRunning = 1025;
constexpr int MsgFileManagerExtension = 1044;
constexpr int MsgUnresponsiveWindow = 1055;

constexpr char FileManagerIni[] = "winfile.ini";
constexpr char FileManagerSection[] = "AddOns";
constexpr char FileManagerKey[] = "Corvex";

bool MainProgramWindowOpen() {
    return FindWindowA("Corvex2WClass", nullptr) != nullptr ||
           FindWindowA("CorvexWClass", nullptr) != nullptr;
}

BOOL CALLBACK ProbeWindow(HWND window, LPARAM param) {
    auto* info = reinterpret_cast<UnresponsiveWindowInfo*>(param);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, WindowProbeTimeout, &answer)) {
        info->Found = 0;
        return TRUE;
    }
    info->Title[0] = '\0';
    info->ClassName[0] = '\0';
    GetWindowTextA(window, info->Title, sizeof info->Title);
    GetClassNameA(window, info->ClassName, sizeof info->ClassName);
    info->Found = 1;
    return FALSE; // one window is enough
}

} // namespace

bool CheckWindowsVersion() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    bool accepted = GetVersionExA(&version) && version.dwPlatformId != VER_PLATFORM_WIN32s &&
                    !(version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 4);
    if (!accepted) MessageBoxA(nullptr, LoadMessage(MsgWrongWindows), SetupTitle, MB_ICONERROR);
    return accepted;
}

bool WaitForMainProgramToClose() {
    while (MainProgramWindowOpen()) {
        TraceLog("Setup detected that Corvex is runnning");
        int answer =
            ShowMessageId(nullptr, MsgMainProgramRunning, MB_RETRYCANCEL | MB_ICONERROR, "");
        // Only Retry tests again: a box that could not be shown (0) must not loop for ever.
        if (answer != IDRETRY) return false;
    }
    return true;
}

int32_t FindUnresponsiveWindow(UnresponsiveWindowInfo& info) {
    info.Found = 0;
    info.Title[0] = '\0';
    info.ClassName[0] = '\0';
    EnumWindows(ProbeWindow, reinterpret_cast<LPARAM>(&info));
    return info.Found;
}

void ReportUnresponsiveWindow(const UnresponsiveWindowInfo& info) {
    // Room for a 512-byte message with a 127-character title and a 63-character class.
    char text[FormatScratchSize];
    FormatText(text, sizeof text, LoadMessage(MsgUnresponsiveWindow), info.Title, info.ClassName);
    MessageBoxA(nullptr, text, SetupTitle, MB_ICONERROR);
}

bool UnloadFileManagerExtension() {
    TraceLog("Inside unload FMX");
    char dllPath[PathCapacity];
    GetPrivateProfileStringA(FileManagerSection, FileManagerKey, "", dllPath, sizeof dllPath,
                             FileManagerIni);
    if (dllPath[0] == '\0') {
        TraceLog("FMX not being used");
        return true;
    }
    TraceLog("FMX being used, see if it is running");
    HWND frame = FindWindowA("WFS_Frame", nullptr);
    if (frame == nullptr) {
        TraceLog("FMX is not running");
        return true;
    }
    // The entry goes whatever happens next: File Manager must not load the old DLL again.
    WritePrivateProfileStringA(FileManagerSection, FileManagerKey, nullptr, FileManagerIni);
    TraceLog("FMX needs to be unloaded");
    PostMessageA(frame, FileManagerReloadMessage, 0, 0);
    if (WaitForExclusiveOpen(dllPath, FileManagerUnloadWait)) {
        TraceLog("FMX has been unloaded");
        return true;
    }
    TraceLog("FMX could not be unloaded");
    MessageBoxA(nullptr, LoadMessage(MsgFileManagerExtension), SetupTitle, MB_ICONERROR);
    return false;
}
