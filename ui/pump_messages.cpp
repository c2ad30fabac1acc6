// The queue drain that keeps the progress dialog alive inside the extraction engine.
#include "ui/pump_messages.h"

#include <windows.h>

int CancelRequested = 0;

int PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return CancelRequested;
}
