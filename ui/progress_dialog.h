// The modeless progress dialog (resource 300): names the file being installed, shows the
// meter and offers Cancel. It has no message loop of its own; the long operations dispatch its
// messages while they drain the queue.
#pragma once

#include <cstdint>

// Bytes copied by the distribution file pass so far, over all files; never reset. The dialog
// adds it to the engine's archive progress, so the meter runs on across both stages.
extern uint32_t CopiedBytes;

#ifdef _WIN32
#include <windows.h>

// Dialog procedure of the progress dialog. PDM_SETFILE sets the file-name line; PDM_PROGRESS
// moves the meter to CopiedBytes / 10240 + wParam and answers CancelRequested through
// DWLP_MSGRESULT. A confirmed Cancel disables the button and sets CancelRequested.
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
#endif
