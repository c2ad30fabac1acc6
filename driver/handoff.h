// The hand-off to the installed main program: putting CORVEX32.EXE in place under its final
// name, deleting stale shell-extension registrations, and starting the program with the
// "/install" command line that completes the installation.
#pragma once

#include "product_settings.h"

#include <cstddef>

#include <windows.h>

// File name of the main program; the payload delivers it with its last character replaced by
// '_' (CORVEX32.EX_), so that a failed copy or extraction leaves a previous program alone.
constexpr char MainExeName[16] = "CORVEX32.EXE";

// The letter right after "/install" on the main program's command line: a packager's setting
// (cmake/product_settings.cmake).
constexpr char InstallKindCode = CX_INSTALL_KIND_CODE;

// Capacity for one subkey name and for one joined key path while deleting a key tree.
constexpr size_t KeyNameCapacity = 512;

// Deletes folder+name, then renames folder+delivered name to it. On failure shows message 1018
// naming the program path (owner: the progress dialog), deletes the delivered file and returns
// false; a previous program file that could not be deleted stays as it was.
bool FinaliseMainProgram(HWND owner, const char* folder, const char* name);

// Deletes the product's sixteen shell-extension keys under HKEY_CLASSES_ROOT, in order, each
// with its subkeys. Missing keys and failures are passed over; always true.
bool RemoveShellExtKeys();

// Deletes path under root with all its subkeys, innermost first, each through its full path
// from root. Returns 0, or the first failing registry call's code. A subkey whose joined path
// would not fit KeyNameCapacity bytes is not entered: the deletion stops there with
// ERROR_FILENAME_EXCED_RANGE and leaves that tree in place.
long DeleteKeyTree(HKEY root, const char* path);

// Makes InstallPath current, removes the stale keys and starts InstallDir+MainExeName with
// "/install", InstallKindCode and "/f:" with OriginPath quoted; then by bare name; on a second
// failure shows "Error running <folder><name>" without owner or caption. Never waits.
void LaunchMainProgram();

// The command line that starts program (already quoted or bare) for origin: program, then
// " /install" with the kind code, then " /f:" and origin in double quotes. Double quotes inside
// origin are dropped (no Windows path holds one), so it can never end the quoted argument and
// add arguments of its own. False when the text did not fit capacity (never the case for a
// buffer of LaunchCommandCapacity with texts from PathCapacity buffers).
bool FormatLaunchCommand(char* command, size_t capacity, const char* program, const char* origin);

// Fits the longest command: a quoted 259-character folder with the program name, the switches
// and a quoted 259-character origin path.
constexpr size_t LaunchCommandCapacity = 2 + 260 + sizeof MainExeName + 16 + 2 + 260;
