// The environment checks that must pass before the setup touches anything on disk. Each
// check that refuses has shown its own message box; the caller then ends the run.
#pragma once

#include <cstdint>

// What FindUnresponsiveWindow reports.
struct UnresponsiveWindowInfo {
    int32_t Found;      // 1 when a top-level window failed to answer, else 0
    char Title[128];    // that window's title, at most 127 characters
    char ClassName[64]; // its class name, at most 63 characters
};

constexpr unsigned WindowProbeTimeout = 5000;       // ms for each top-level window to answer
constexpr unsigned FileManagerUnloadWait = 2000;    // ms for the File Manager extension to go
constexpr unsigned FileManagerReloadMessage = 1543; // FM_RELOAD_EXTENSIONS (WM_USER + 0x207)

// False (after message 1052) on Win32s and on Windows NT before 4.0.
bool CheckWindowsVersion();

// Returns when no window of the main program is open (true), or false when the user chose
// Cancel in message 1025, which is shown again after each Retry while a window stays open.
bool WaitForMainProgramToClose();

// Sends WM_NULL to every top-level window and fills info with the first that does not
// answer within WindowProbeTimeout. Returns info.Found.
int32_t FindUnresponsiveWindow(UnresponsiveWindowInfo& info);

// Message 1055 naming the window that FindUnresponsiveWindow found.
void ReportUnresponsiveWindow(const UnresponsiveWindowInfo& info);

// Asks a running File Manager to drop the earlier version's extension (winfile.ini, AddOns,
// Corvex). True when setup may go on; false after message 1044.
bool UnloadFileManagerExtension();
