// Lead bytes of code page 950 (Big5), the code page our texts and paths are written in.
#include "common/path_text.h"

bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
