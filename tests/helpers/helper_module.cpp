// An empty DLL: something for helper_file_manager.exe to hold loaded, or a file that is
// in use because a process has it loaded.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
