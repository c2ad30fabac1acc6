// WaitForExclusiveOpen: a polling wait with a tick-count deadline.
#include "driver/exclusive_open.h"

#include "driver/tick_deadline.h"

#include <windows.h>

namespace {

// Dispatches every queued message; no TranslateMessage, no keyboard use here.
void DrainMessageQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

bool OpensExclusively(const char* path) {
    HFILE file = _lopen(path, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

} // namespace

bool WaitForExclusiveOpen(const char* path, uint32_t timeout) {
    uint32_t deadline = DeadlineAfter(GetTickCount(), timeout);
    while (!DeadlineReached(GetTickCount(), deadline)) {
        DrainMessageQueue();
        if (OpensExclusively(path)) return true;
    }
    return false;
}
