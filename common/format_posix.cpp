// The portable formatter, bounded like wvsprintfA to 1024 characters.
#include "common/bounded_text.h"

#include <cstdio>

void FormatIntoScratch(char* scratch, const char* format, va_list args) {
    std::vsnprintf(scratch, FormatScratchSize, format, args);
}
