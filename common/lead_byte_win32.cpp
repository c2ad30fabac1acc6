// Lead bytes of the system's ANSI code page, as Windows knows them.
#include "common/path_text.h"

#include <windows.h>

bool IsLeadByte(unsigned char c) {
    return IsDBCSLeadByte(c) != FALSE;
}
