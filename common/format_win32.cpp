// The Win32 formatter: wvsprintfA, which takes no size and writes at most 1024 characters.
#include "common/bounded_text.h"

#include <windows.h>

void FormatIntoScratch(char* scratch, const char* format, va_list args) {
    wvsprintfA(scratch, format, args);
    scratch[FormatScratchSize - 1] = '\0';
}
