// Separator scans that step over double-byte characters; see path_text.h.
#include "common/path_text.h"

#include <cstring>

namespace {

bool IsSeparator(char c, Separators which) {
    return c == '\\' || (which == Separators::BackslashOrSlash && c == '/');
}

} // namespace

const char* NextChar(const char* text) {
    if (*text == '\0') return text;
    // A lead byte directly before the NUL counts as one byte; stepping two would jump over the
    // terminator and let every scan built on this run on past the text.
    if (IsLeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') return text + 2;
    return text + 1;
}

// Scans forward from the start because, read backwards, a 0x5C byte can't be told apart from a
// trail byte.
const char* FindLastSeparator(const char* text, Separators which) {
    const char* found = nullptr;
    for (const char* p = text; *p != '\0'; p = NextChar(p))
        if (IsSeparator(*p, which)) found = p;
    return found;
}

char* FindLastSeparator(char* text, Separators which) {
    return const_cast<char*>(FindLastSeparator(static_cast<const char*>(text), which));
}

const char* FindFirstSeparator(const char* text, Separators which) {
    for (const char* p = text; *p != '\0'; p = NextChar(p))
        if (IsSeparator(*p, which)) return p;
    return nullptr;
}

const char* LastChar(const char* text) {
    const char* last = nullptr;
    for (const char* p = text; *p != '\0'; p = NextChar(p)) last = p;
    return last;
}

bool EndsWithSeparator(const char* text, Separators which) {
    const char* last = LastChar(text);
    // For text ending in A5 5C, last points at A5, so the 5C is not tested.
    return last != nullptr && IsSeparator(*last, which);
}

size_t CutAfterLastSeparator(char* text, Separators which) {
    char* sep = FindLastSeparator(text, which);
    // In "C:\dir\f.exe" the last separator is at index 6, so length is 7.
    size_t length = sep != nullptr ? static_cast<size_t>(sep - text) + 1 : 0;
    text[length] = '\0';
    return length;
}

bool AppendBackslashIfMissing(char* text, size_t capacity, Separators which) {
    // Empty text has no last character, so it goes on to become "\".
    if (EndsWithSeparator(text, which)) return true;
    size_t length = std::strlen(text);
    // Room for the backslash and the NUL, checked before anything is written: length 6 needs
    // capacity 8.
    if (length + 2 > capacity) return false;
    text[length] = '\\';
    text[length + 1] = '\0';
    return true;
}

void ReplaceSeparator(char* text, char from, char to) {
    // NextChar reads the byte after replacement, so `to` must not be a lead byte, or the following
    // character would be skipped.
    for (char* p = text; *p != '\0'; p = const_cast<char*>(NextChar(p)))
        if (*p == from) *p = to;
}

const char* AfterLastSeparator(const char* text, Separators which) {
    const char* sep = FindLastSeparator(text, which);
    // Points into text itself, at its NUL when text ends with a separator.
    return sep != nullptr ? sep + 1 : text;
}
