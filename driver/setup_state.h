// The setup's process-wide state: what the driver establishes at start-up and what the
// folder dialog and the progress phase add later. Every part of setup.exe reads it from here.
//
// Texts are ANSI (code page 950) in fixed buffers whose sizes are part of the behaviour.
// The window, cursor and time fields exist only in the Win32 build; the texts and counters
// are portable so that portable code and native tests can use them too.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

constexpr size_t SetupTitleCapacity = 29; // string 1021 loaded with this capacity (28 bytes)
constexpr size_t PathCapacity = 260;      // every path buffer: at most 259 characters

extern char SetupTitle[SetupTitleCapacity]; // caption of the dialogs and most message boxes
extern char OriginPath[PathCapacity];       // text after -argv0 on the command line, or ""
extern char SourceDir[PathCapacity];        // folder of the running setup.exe, ends with '\'
extern char InstallPath[PathCapacity];      // chosen install folder, no trailing '\' but a root
extern char InstallDir[PathCapacity];       // InstallPath ending with '\'
extern uint32_t ProgressTotalKB;            // total work in KB, set at folder acceptance

#ifdef _WIN32
extern HINSTANCE InstanceHandle; // setup.exe's module, for resources
extern HCURSOR ActiveCursor;     // cursor set again after each queue drain of the copy pass
extern FILETIME SetupFileTime;   // last-write time of setup.exe; zero if it was not found
extern HWND ProgressDialog;      // the modeless progress dialog while it exists, else null
#endif
