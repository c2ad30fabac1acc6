// What cxunzip asks of the posix host beyond the engine's needs: a progress bar on the
// terminal, and Ctrl-C as the user's cancel.
#pragma once

#include <cstdint>

// Shows a bar on standard error while the engine reads totalBytes of archive data (only when
// standard error is a terminal), and makes SIGINT a cancel seen at the next progress point.
void WatchTerminal(uint32_t totalBytes);
// Ends the bar's line, if one is shown; a complete run shows the bar full first (the last
// part of the archive is below one progress step and never reported).
void EndTerminalProgress(bool complete);
