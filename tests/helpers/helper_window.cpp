// A top-level window of a given class and title, as another program would show it (for
// example the main program's "CorvexWClass"). With --hang it stops answering once it is shown:
// its thread waits (up to --sleep-ms, default 60000) without handling messages, and then
// answers again until it is closed or told to quit. helper_hung_window.exe is this program
// built with --hang on by default. With --controls it holds an edit control (id 100), a button
// (id 1, "OK") and a disabled button (id 2): pressing OK puts "OK: " and the edit's text in the
// title, so that a test sees the press and the text the program read; each change notification
// of the edit (EN_CHANGE) puts "changed N" there.
#include "tests/helpers/helper_args.h"

#include <cstdlib>

namespace {

constexpr int kEditId = 100;

void OnOk(HWND window) {
    char text[200] = "OK: ";
    GetDlgItemTextA(window, kEditId, text + 4, sizeof text - 4);
    SetWindowTextA(window, text);
}

// Counts the edit's change notifications in the title ("changed N").
void OnEditChange(HWND window) {
    static int changes = 0;
    char title[32];
    wsprintfA(title, "changed %d", ++changes);
    SetWindowTextA(window, title);
}

void AddControls(HWND window, HINSTANCE instance) {
    auto id = [](int n) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(n)); };
    CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10,
                    200, 24, window, id(kEditId), instance, nullptr);
    CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 44, 80, 26,
                    window, id(IDOK), instance, nullptr);
    CreateWindowExA(0, "BUTTON", "Off", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 100,
                    44, 80, 26, window, id(IDCANCEL), instance, nullptr);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) OnOk(window);
        if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) OnEditChange(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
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
    if (helper::HasOption("controls")) AddControls(window, instance);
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
