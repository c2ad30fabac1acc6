// Waiting for a file (an extension DLL of an earlier version) to become free.
#pragma once

#include <cstdint>

// Polls until path opens for exclusive read/write (_lopen with OF_READWRITE |
// OF_SHARE_EXCLUSIVE; closed again at once) or timeout ms (below 2^31) have passed, draining
// the thread's message queue between attempts so that windows stay alive. There is no sleep.
// Returns true when the file opened in time; a file that does not exist never opens.
bool WaitForExclusiveOpen(const char* path, uint32_t timeout);
