// Holds a file open without sharing, as another program that has it in use: every other open
// fails with a sharing violation until the time is up (--ms N) or the robot says quit. With
// --create the file is made if it is missing.
#include "tests/helpers/helper_args.h"

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string path = helper::Option("file");
    if (path.empty()) return 2;
    DWORD disposition = helper::HasOption("create") ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr); // a read-only file
    if (file == INVALID_HANDLE_VALUE) return 3;
    helper::SignalReady();
    std::string ms = helper::Option("ms");
    DWORD holdMs = ms.empty() ? INFINITE : static_cast<DWORD>(std::atol(ms.c_str()));
    HANDLE quit = helper::QuitEvent();
    if (quit != nullptr) {
        WaitForSingleObject(quit, holdMs);
    } else if (holdMs != INFINITE) {
        Sleep(holdMs);
    }
    CloseHandle(file);
    return 0;
}
