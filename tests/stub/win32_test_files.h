// Small Win32 helpers shared by the shell-extension tests: where the built files are, scratch
// folders, copies, and the probes a test makes (exclusive open, elapsed time).
#pragma once

#include <windows.h>

#include <string>

namespace stubtest {

// A new empty folder under the temporary folder whose name starts with stem (which may hold
// code page 950 bytes); ends with a backslash.
std::string MakeScratchFolder(const char* stem);

// Deletes the files in folder (one level) and the folder itself; failures are ignored.
void RemoveScratchFolder(const std::string& folder);

bool CopyInto(const std::string& from, const std::string& to);
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// True when path opens for exclusive read/write (closed again at once).
bool OpensExclusively(const std::string& path);

// Polls OpensExclusively every 20 ms until it succeeds or limitMs pass; returns the tick
// count at success, or 0 on time-out.
DWORD WaitUntilOpensExclusively(const std::string& path, DWORD limitMs);

// Registers path as the default value of HKCR\CLSID\{class}\InProcServer32, or removes the
// class key (path null).
void RegisterServerPath(const char* classId, const char* path);

// Deletes key (and its subkeys) under root; missing keys are fine.
void DeleteTree(HKEY root, const std::string& key);
bool KeyExists(HKEY root, const std::string& key);

} // namespace stubtest
