// Trace texts go to whoever debugs the process (the test robot, a debugger); without a
// debugger OutputDebugStringA does nothing visible.
#include <windows.h>

void SendTraceText(const char* text) {
    OutputDebugStringA(text);
}
