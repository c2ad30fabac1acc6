// Private window messages of the meter control and the progress dialog.
#pragma once

// Meter: wParam is the new range or position; results are the low 16 bits, zero-extended.
constexpr unsigned MM_SETRANGE = 1024; // WM_USER
constexpr unsigned MM_GETRANGE = 1025;
constexpr unsigned MM_SETPOS = 1026;
constexpr unsigned MM_GETPOS = 1027;

// Progress dialog: PDM_SETFILE lParam is the name to show (answers TRUE); PDM_PROGRESS wParam
// is archive progress in units of 10240 bytes (answers CancelRequested).
constexpr unsigned PDM_SETFILE = 1302;  // WM_USER + 278
constexpr unsigned PDM_PROGRESS = 1304; // WM_USER + 280
