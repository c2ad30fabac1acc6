// String resources of setup.exe through LoadStringA, which converts the 0x0404 UTF-16
// texts into the system's ANSI code page.
#include "ui/string_loader.h"

#include "driver/setup_state.h"

#include <cstring>
#include <windows.h>

int LoadStringText(int id, char* buffer, int capacity) {
    if (capacity <= 0) return 0;
    buffer[0] = '\0';
    if (LoadStringA(InstanceHandle, static_cast<UINT>(id), buffer, capacity) <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Count the bytes ourselves: that is what every limit is about.
    return static_cast<int>(std::strlen(buffer));
}
