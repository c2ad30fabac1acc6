// setup.exe's entry point. The command tail is taken from GetCommandLineA by our own rules
// (command_tail.h) rather than from the run-time library's lpCmdLine, so that every
// compiler and start-up code hands the driver the same text.
#include "driver/command_tail.h"
#include "driver/setup_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return SetupMain(instance, CommandTail(GetCommandLineA()));
}
