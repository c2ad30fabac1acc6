// Command-line handling shared by the helper programs: "--name value" options (values may be
// quoted) and the ready/quit events that the robot passes as --ready NAME --quit NAME.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace helper {

// The options of the command line in order, as (name without "--", value) pairs; a name not
// followed by a value (end of line or another --name) gets "".
std::vector<std::pair<std::string, std::string>> Options();
// The value of the first option called name, or fallback.
std::string Option(const char* name, const char* fallback = "");
bool HasOption(const char* name);
// Sets the robot's ready event (if the command line named one).
void SignalReady();
// The robot's quit event, or nullptr when none was named.
HANDLE QuitEvent();
// Runs the message loop until WM_QUIT or the quit event; returns the WM_QUIT code (0 on quit).
int RunMessageLoop();

} // namespace helper
