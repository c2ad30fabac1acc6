// A stand-in for the Windows File Manager: a frame window of class "WFS_Frame" that holds an
// extension DLL loaded, as File Manager holds its add-ons, until it gets message 1543 (reload
// the extensions), on which it frees the DLL. With --keep it never frees it. The exit code is
// the number of 1543 messages it received.
#include "tests/helpers/helper_args.h"

namespace {

constexpr UINT kReloadExtensions = 1543;
HMODULE extension = nullptr;
bool keep = false;
int reloads = 0;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kReloadExtensions:
        ++reloads;
        if (!keep && extension != nullptr) {
            FreeLibrary(extension);
            extension = nullptr;
        }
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
    std::string dll = helper::Option("dll");
    keep = helper::HasOption("keep");
    if (!dll.empty()) {
        extension = LoadLibraryA(dll.c_str());
        if (extension == nullptr) return 200;
    }
    WNDCLASSA frameClass = {};
    frameClass.lpfnWndProc = FrameProc;
    frameClass.hInstance = instance;
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    frameClass.lpszClassName = "WFS_Frame";
    if (!RegisterClassA(&frameClass)) return 201;
    HWND frame = CreateWindowExA(0, "WFS_Frame", "File Manager", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 60, 60, 400, 300, nullptr, nullptr, instance, nullptr);
    if (frame == nullptr) return 201;
    helper::SignalReady();
    helper::RunMessageLoop();
    if (extension != nullptr) FreeLibrary(extension);
    return reloads;
}
