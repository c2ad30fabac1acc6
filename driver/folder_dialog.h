// The install folder dialog (resource 100) and the acceptance of the folder typed in it: form
// and folder tests, removal of the old 16-bit program on request, the sizing pass, creation of
// the folder, and the stub step, whose outcome ends the dialog.
#pragma once

#include <cstddef>

#include <windows.h>

// Dialog end codes besides 1 (folder accepted and prepared) and 0 (shell extension switched
// off for now by the user in the stub step).
constexpr INT_PTR FolderDialogCancelled = 1006;

// Runs the dialog modally with no owner; returns its end code (1, 1006 or 0).
INT_PTR FolderDialog();

// OK's handling: either refuses with a message and leaves the dialog open with every control
// enabled, or settles InstallPath, InstallDir and ProgressTotalKB and ends the dialog.
void AcceptInstallFolder(HWND dialog);

// True when "corvex.hlp" exists in folder (which ends with a separator) and cannot be opened
// for exclusive read/write within 250 ms.
bool IsFolderReadOnly(const char* folder);

// Appends "\" unless the last character is a backslash or a slash. False, leaving text
// unchanged, when the backslash would not fit in capacity bytes.
bool AppendBackslash(char* text, size_t capacity);
