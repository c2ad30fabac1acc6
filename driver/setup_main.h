// The setup's main routine: the whole run, from the first check to the hand-off.
#pragma once

#include <windows.h>

// Runs the setup with the command tail (see command_tail.h). Always returns 0: the exit code
// carries no outcome, the user has seen it in a message box.
int SetupMain(HINSTANCE instance, const char* commandTail);
