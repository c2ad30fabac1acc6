// Bounded copies and formatting into fixed-capacity text buffers.
//
// Every buffer is passed with its capacity in bytes (terminating NUL included). A text that
// does not fit is cut at the last whole character that fits, never in the middle of a
// double-byte character, and the result is always NUL-terminated.
#pragma once

#include <cstdarg>
#include <cstddef>

// The scratch buffer a formatting call writes into: wvsprintfA takes no size, and writes at
// most 1024 bytes (Windows and Wine both stop at 1023 characters and a NUL); one byte more
// keeps a safety margin.
constexpr size_t FormatScratchSize = 1025;
// Longest text the formatter produces; a text of this length may have been cut.
constexpr size_t FormatLimit = 1023;

// Copies src into dest, cut to fit. Returns true when src fitted whole.
bool CopyText(char* dest, size_t capacity, const char* src);

// Appends src to the text in dest, cut to fit. Returns true when src fitted whole.
bool AppendText(char* dest, size_t capacity, const char* src);

// Cuts text so that it fits in capacity bytes, at a character boundary. Returns its length.
size_t TruncateText(char* text, size_t capacity);

// printf-style formatting with the platform's formatter (wvsprintfA on Win32) into a
// FormatScratchSize scratch buffer, then a bounded copy into dest.
// Returns true when the formatted text fitted whole.
bool FormatText(char* dest, size_t capacity, const char* format, ...);
bool FormatTextV(char* dest, size_t capacity, const char* format, va_list args);

// The platform formatter itself: writes at most FormatLimit characters and a NUL into scratch
// (whose size must be FormatScratchSize).
void FormatIntoScratch(char* scratch, const char* format, va_list args);
