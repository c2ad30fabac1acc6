// Reading a shown message box (class "#32770" with statics 65535 and 1088): shared by the window
// access of other processes and the in-process watcher.
#pragma once

#include "tests/robot/robot.h"

namespace robot {

// Fills box when window is a message box; false (box untouched) otherwise.
bool ReadShownBox(HWND window, ShownBox* box);

} // namespace robot
