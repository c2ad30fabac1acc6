// A top-level window of a given class and title, as another program would show it (for
// example the main program's "CorvexWClass"). With --hang it stops answering once it is shown:
// its thread waits (up to --sleep-ms, default 60000) without handling messages, and then
// answers again until it is closed or told to quit. helper_hung_window.exe is this program
// built with --hang on by default.
#include "tests/helpers/helper_args.h"

#include <cstdlib>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    std::string className = helper::Option("class", "CxHelperWindow");
    std::string title = helper::Option("title", "Helper");
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className.c_str();
    if (!RegisterClassA(&windowClass)) return 2;
    HWND window =
        CreateWindowExA(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                        40, 320, 200, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 2;
    UpdateWindow(window);
#ifdef CX_HELPER_HANG
    bool hang = true;
#else
    bool hang = helper::HasOption("hang");
#endif
    helper::SignalReady();
    if (hang) {
        DWORD sleepMs = static_cast<DWORD>(std::atol(helper::Option("sleep-ms", "60000").c_str()));
        HANDLE quit = helper::QuitEvent();
        if (quit != nullptr) {
            if (WaitForSingleObject(quit, sleepMs) == WAIT_OBJECT_0) return 0;
        } else {
            Sleep(sleepMs);
        }
    }
    return helper::RunMessageLoop();
}
