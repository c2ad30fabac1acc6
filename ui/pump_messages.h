// Draining the thread's message queue during long operations, and the user's Cancel.
#pragma once

// Set to 1 when the user confirms Cancel in the progress dialog; never reset.
extern int CancelRequested;

// Dispatches every queued message of the thread (TranslateMessage, DispatchMessageA) and
// returns CancelRequested once the queue is empty. Leaves the cursor alone.
int PumpMessages();
