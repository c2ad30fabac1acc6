// Separator handling for ANSI paths and names in a double-byte code page.
//
// In code page 950 the second byte of a double-byte character can be 0x5C ('\', as in
// 功 = A5 5C) or 0x2F ('/'). Every scan of a path for a separator, every cut at one and
// every replacement of one separator by another goes through these functions, which step
// over double-byte characters so that such a trail byte is never taken for a separator.
#pragma once

#include <cstddef>

// True when c starts a double-byte character in the active ANSI code page
// (IsDBCSLeadByte on Win32; 0x81 to 0xFE, the code page 950 lead bytes, elsewhere).
bool IsLeadByte(unsigned char c);

// The character after the one at text (one or two bytes; never past the terminating NUL).
const char* NextChar(const char* text);

// Which bytes count as separators in a scan.
enum class Separators {
    Backslash,       // '\' only
    BackslashOrSlash // '\' or '/'
};

// The last separator of text, or nullptr when it has none.
const char* FindLastSeparator(const char* text, Separators which);
char* FindLastSeparator(char* text, Separators which);

// The first separator of text, or nullptr.
const char* FindFirstSeparator(const char* text, Separators which);

// The last character of text (its first byte for a double-byte character), or nullptr for "".
const char* LastChar(const char* text);

// True when the last character of text is a separator (a trail byte 0x5C is not one).
bool EndsWithSeparator(const char* text, Separators which);

// Cuts text just after its last separator, keeping the separator ("C:\dir\f.exe" -> "C:\dir\").
// Text without a separator becomes empty. Returns the new length.
size_t CutAfterLastSeparator(char* text, Separators which);

// Appends '\' unless text ends with a separator already. Returns false, leaving text
// unchanged, when the result would not fit in capacity bytes (NUL included).
bool AppendBackslashIfMissing(char* text, size_t capacity, Separators which);

// Replaces every separator byte `from` by `to`, stepping over double-byte characters.
void ReplaceSeparator(char* text, char from, char to);

// The text after the last separator ('\' or '/'), or the whole text when it has none.
const char* AfterLastSeparator(const char* text, Separators which);
