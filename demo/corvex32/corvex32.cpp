// CORVEX32.EXE, the demo product's stand-in main program.
//
// Started with "/install" (as setup.exe does at the end of an installation) it writes its
// full command line and its current folder, one per line, into CXLAUNCH.TXT in its own folder
// and ends: that file is what the tests and the demo look at. Started otherwise it shows a
// small window of the main program's class "Corvex2WClass" until it is closed, so it also
// serves as "a running copy of the main program".
#include <windows.h>

#include <cstring>

namespace {

const char RecordName[] = "CXLAUNCH.TXT";
const char WindowClass[] = "Corvex2WClass";

bool HasInstallSwitch(const char* commandLine) {
    return std::strstr(commandLine, "/install") != nullptr;
}

// The file's own folder with RecordName appended; false when it does not fit.
bool RecordPath(char* path, DWORD capacity) {
    DWORD length = GetModuleFileNameA(nullptr, path, capacity);
    if (length == 0 || length >= capacity) return false;
    char* cut = path;
    for (char* p = path; *p != '\0'; p = CharNextA(p))
        if (*p == '\\') cut = p + 1;
    *cut = '\0';
    if (std::strlen(path) + sizeof RecordName > capacity) return false;
    std::strcat(path, RecordName);
    return true;
}

void WriteLine(HANDLE file, const char* text) {
    DWORD written;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
}

int RecordInstallRun(const char* commandLine) {
    char path[MAX_PATH];
    if (!RecordPath(path, sizeof path)) return 1;
    char folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) folder[0] = '\0';
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    WriteLine(file, commandLine);
    WriteLine(file, folder);
    CloseHandle(file);
    return 0;
}

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    DrawTextA(dc, "Corvex (demo main program)", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int ShowMainWindow(HINSTANCE instance, int show) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = WindowClass;
    if (RegisterClassA(&windowClass) == 0) return 1;
    HWND window = CreateWindowA(WindowClass, "Corvex", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 320, 120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    ShowWindow(window, show);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const char* commandLine = GetCommandLineA();
    if (HasInstallSwitch(commandLine)) return RecordInstallRun(commandLine);
    return ShowMainWindow(instance, show);
}
