// The string loader under the message services: LoadStringA on Win32, the table derived
// from setup.rc at build time elsewhere. Both deliver the same code page 950 bytes.
#pragma once

// Loads string id into buffer (capacity bytes, NUL included) and returns its length in
// bytes; 0 when there is no such string (buffer then holds ""). A longer text is cut.
int LoadStringText(int id, char* buffer, int capacity);
