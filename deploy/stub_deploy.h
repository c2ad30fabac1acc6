// The stub DLL step of the folder dialog's OK handling: the shell-extension stub that setup.exe
// carries as its resource "CXSHLEXT"/"CX_SHL" is written into the install folder as
// CXSHLSTB.DLL unless the installed copy has the same file version, once neither it nor the
// worker cxshlex1.dll is held by another program. When they stay busy the user chooses between
// ending the setup and switching the shell extension off for now.
#pragma once

#include "deploy/stub_version.h"

#include <cstdint>

#include <windows.h>

// Folder dialog controls that tell the user about the wait.
constexpr int StubWaitTextControl = 106;  // gets string 1029
constexpr int StubWaitStarsControl = 107; // one more '*' per failed one-second attempt

constexpr DWORD FirstDllWait = 500;    // ms, the quiet first attempt
constexpr DWORD DllAttemptWait = 1000; // ms, each shown attempt and the final one
constexpr int DllAttempts = 15;        // shown attempts before the final one

// The product's own switch for its shell extension, under HKEY_CURRENT_USER.
constexpr char ShellExtSettingKey[] = "Software\\Slate Harbor Works\\Corvex\\fm";
constexpr char ShellExtSettingValue[] = "shlExt";

extern const unsigned char* StubImage; // the stub DLL's file image inside setup.exe
extern uint32_t StubSize;              // its size in bytes
extern int StubCurrent;                // 1 when the installed stub has the resource's version

// Runs the whole step and ends the dialog: 1 (stub in place or current), 1006 (failed or the
// user declined) or 0 (the user switched the shell extension off).
void DeployStubDll(HWND dialog);

// Finds and locks the stub resource of setup.exe; sets StubImage and StubSize.
bool LoadStubResource();

// Compares the installed stub at stubPath with the resource; when both file versions are the
// same, empties stubPath and sets StubCurrent. Unreadable versions count as "not current".
void CheckStubVersion(char* stubPath);

// The file version of the file at path from its version resource; false (and version 0.0.0.0)
// when it has none.
bool GetFileVersion(const char* path, FileVersion* version);

// Polls without sleeping, draining the message queue, until both paths open exclusively or
// timeout ms pass (a deadline that survives a wrap of the tick count). An empty path needs no
// access; the worker is tried only once the stub has passed.
bool WaitForDllAccess(DWORD timeout, const char* stubPath, const char* workerPath);

// True when path is empty or the file opens for exclusive read/write (closed again at once).
bool CanOpenExclusively(const char* path);

// Writes the whole image to InstallDir\CXSHLSTB.DLL with SetupFileTime as all three times.
bool WriteStubDll();
