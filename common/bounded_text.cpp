// Bounded text copies and formatting; see bounded_text.h.
#include "common/bounded_text.h"

#include "common/path_text.h"

#include <cstring>

size_t TruncateText(char* text, size_t capacity) {
    if (capacity == 0) return 0;
    size_t length = 0;
    // Walk whole characters so that a cut never splits a double-byte character.
    for (const char* p = text; *p != '\0';) {
        const char* next = NextChar(p);
        size_t end = static_cast<size_t>(next - text);
        if (end > capacity - 1) break;
        length = end;
        p = next;
    }
    text[length] = '\0';
    return length;
}

bool CopyText(char* dest, size_t capacity, const char* src) {
    if (capacity == 0) return false;
    dest[0] = '\0';
    return AppendText(dest, capacity, src);
}

bool AppendText(char* dest, size_t capacity, const char* src) {
    if (capacity == 0) return false;
    size_t used = std::strlen(dest);
    if (used >= capacity) return false;
    // Copy whole characters while they fit, so that a cut never splits a double-byte one.
    const char* p = src;
    while (*p != '\0') {
        const char* next = NextChar(p);
        if (used + static_cast<size_t>(next - p) > capacity - 1) break;
        while (p < next) dest[used++] = *p++;
    }
    dest[used] = '\0';
    return *p == '\0';
}

bool FormatTextV(char* dest, size_t capacity, const char* format, va_list args) {
    char scratch[FormatScratchSize];
    FormatIntoScratch(scratch, format, args);
    // A text of the formatter's full length may have been cut by the formatter already.
    bool whole = std::strlen(scratch) < FormatLimit;
    return CopyText(dest, capacity, scratch) && whole;
}

bool FormatText(char* dest, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool whole = FormatTextV(dest, capacity, format, args);
    va_end(args);
    return whole;
}
