// The install folder that the folder dialog proposes: a fixed default, the system's
// program-files folder, or the folder of an existing 32-bit installation found through the
// ".zip" association, steering clear of folders that hold the old 16-bit program and turning
// a short (8.3) path into its long-name form.
#pragma once

#include <cstddef>

#include "driver/setup_state.h"

// The proposal; "C:\Corvex" until ProposeInstallFolder has run. No trailing backslash.
extern char ProposedFolder[PathCapacity];

// Computes ProposedFolder (the driver calls it once, before the folder dialog).
void ProposeInstallFolder();

// Reads ProgramFilesDir (HKLM, at most 200 bytes) into destination, which holds PathCapacity
// bytes. False when the key or the value cannot be read.
bool GetProgramFilesDir(char* destination);

// True when "corvex.exe", the old 16-bit program, exists in folder (with or without its
// trailing separator).
bool FolderHasOldVersion(const char* folder);

// The long-name form of source, one component at a time as the disk stores it, written into
// destination, which holds limit + 1 bytes. Returns the result's length, or 0 when a component
// is not found or the result would pass limit characters (destination is then undefined).
size_t ExpandLongPath(const char* source, char* destination, size_t limit);

// Replaces path (PathCapacity bytes) by its long-name form when that can be had and fits;
// otherwise leaves it as it was.
void MakeLongPath(char* path);
