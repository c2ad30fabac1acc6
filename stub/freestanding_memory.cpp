// memcpy and memset for a module without the C run-time library: gcc may emit calls to them
// for structure copies and zero-initialisation even with -fno-builtin. Volatile bytes keep the
// loops from being turned back into calls to the very functions they define.
#include <stddef.h>

extern "C" void* memcpy(void* dest, const void* src, size_t count) {
    volatile unsigned char* to = static_cast<unsigned char*>(dest);
    const unsigned char* from = static_cast<const unsigned char*>(src);
    while (count-- != 0) *to++ = *from++;
    return dest;
}

extern "C" void* memset(void* dest, int value, size_t count) {
    volatile unsigned char* to = static_cast<unsigned char*>(dest);
    while (count-- != 0) *to++ = static_cast<unsigned char>(value);
    return dest;
}
