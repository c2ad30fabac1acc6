// What the driver's window tests share: the setup's expected texts, copies of setup.exe in
// folders of a chosen name, and a run of the setup that ends once a trace has been seen.
#pragma once

#include "tests/robot/robot.h"

#include <string>

namespace startup {

// A string of setup.rc as LoadStringA delivers it (code page 950 bytes).
std::string SetupString(int id);
// LoadMessage's text of id: the string with its continuations, marks dropped.
std::string JoinedMessage(int id);
// The caption of the setup's boxes: string 1021.
std::string SetupTitleText();

// Copies setup.exe into folder (no trailing backslash; created with its parents; code page
// 950 bytes) and
// returns the copy's path.
std::string CopySetupInto(const std::string& folder);

// The trace the setup sends when its start-up checks have all passed.
constexpr const char* ChecksPassedTrace = "Determining source directory";
constexpr DWORD RunTimeoutMs = 30000;

} // namespace startup
