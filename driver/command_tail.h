// The command tail and OriginPath, read from the process command line.
//
// The tail is what follows the program name and the blanks after it. Its only switch is
// "-argv0" (any case) at the very start: everything after it and the spaces that follow it
// is the path of the package that started the setup, taken unchanged.
#pragma once

#include <cstddef>

// The command tail of a whole command line (GetCommandLineA): a program name in double
// quotes is skipped to its closing quote (or to the end when there is none), an unquoted one
// to the first byte of value 32 or below; then every byte of value 1 to 32 is skipped.
const char* CommandTail(const char* commandLine);

// Reads the text after a leading "-argv0" of tail into originPath (capacity bytes, cut at a
// whole character to fit). originPath is empty when the switch is absent or has no text.
// Returns true when originPath is not empty.
bool ReadOriginPath(const char* tail, char* originPath, size_t capacity);
