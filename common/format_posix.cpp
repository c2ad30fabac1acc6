// The portable formatter, bounded like wvsprintfA to FormatLimit characters.
#include "common/bounded_text.h"

#include <cstdio>

void FormatIntoScratch(char* scratch, const char* format, va_list args) {
    std::vsnprintf(scratch, FormatLimit + 1, format, args);
}
