// The bench's own debuggee: does what its options say, in order, so that the robot can be
// proved on it before the setup program exists. Every result is traced with
// OutputDebugStringA, the way the setup traces its steps.
//   --trace TEXT    OutputDebugStringA(TEXT)
//   --window        make a visible top-level window and use it as the owner of later boxes
//   --box TEXT      MessageBoxA(owner, TEXT, "Helper caption", MB_RETRYCANCEL | MB_ICONHAND)
//   --bare-box TEXT MessageBoxA(nullptr, TEXT, nullptr, MB_OK)
//   --create PATH   _lcreat(PATH, 0), then _lclose on success
//   --version       trace GetVersion() as "version %08lx"
//   --exit N        the exit code (default 0)
// In TEXT, "\n" stands for a line feed.
#include "tests/helpers/helper_args.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void Trace(const char* format, long value) {
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    OutputDebugStringA(line);
}

HWND MakeOwner(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "CxDebuggeeOwner";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, "CxDebuggeeOwner", "Debuggee owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        20, 20, 240, 160, nullptr, nullptr, instance, nullptr);
    Trace("owner %08lx", static_cast<long>(reinterpret_cast<UINT_PTR>(window)));
    return window;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    HWND owner = nullptr;
    int exitCode = 0;
    for (const auto& [name, value] : helper::Options()) {
        if (name == "trace") {
            OutputDebugStringA(Unescape(value).c_str());
        } else if (name == "window") {
            owner = MakeOwner(instance);
        } else if (name == "box") {
            int answer = MessageBoxA(owner, Unescape(value).c_str(), "Helper caption",
                                     MB_RETRYCANCEL | MB_ICONHAND);
            Trace("box answered %ld", answer);
        } else if (name == "bare-box") {
            int answer = MessageBoxA(nullptr, Unescape(value).c_str(), nullptr, MB_OK);
            Trace("bare box answered %ld", answer);
        } else if (name == "create") {
            HFILE file = _lcreat(value.c_str(), 0);
            Trace("_lcreat gave %ld", static_cast<long>(file));
            if (file != HFILE_ERROR) _lclose(file);
        } else if (name == "version") {
            Trace("version %08lx", static_cast<long>(GetVersion()));
        } else if (name == "exit") {
            exitCode = std::atoi(value.c_str());
        }
    }
    if (owner != nullptr) DestroyWindow(owner);
    return exitCode;
}
