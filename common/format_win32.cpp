// The Win32 formatter: wvsprintfA, which takes no size and writes at most 1024 bytes.
#include "common/bounded_text.h"

#include <windows.h>

void FormatIntoScratch(char* scratch, const char* format, va_list args) {
    wvsprintfA(scratch, format, args);
    scratch[FormatLimit] = '\0'; // never longer than the portable formatter's text
}
