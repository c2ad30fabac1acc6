// Command-tail and OriginPath rules; portable, so that they are tested natively.
#include "driver/command_tail.h"

#include "common/bounded_text.h"

namespace {

constexpr char Switch[] = "-argv0";
constexpr size_t SwitchLength = sizeof Switch - 1;

// Byte values are compared unsigned: Big5 bytes of a program name are all above 32.
unsigned char ByteAt(const char* p) {
    return static_cast<unsigned char>(*p);
}

const char* SkipSpaces(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

// ASCII case folding only; no locale may turn a Big5 byte into a letter.
bool SameLetterIgnoringCase(char a, char b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
}

bool StartsWithSwitch(const char* p) {
    for (size_t i = 0; i < SwitchLength; ++i) {
        if (p[i] == '\0' || !SameLetterIgnoringCase(p[i], Switch[i])) return false;
    }
    return true;
}

} // namespace

const char* CommandTail(const char* commandLine) {
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (ByteAt(p) > 32) ++p;
    }
    while (ByteAt(p) >= 1 && ByteAt(p) <= 32) ++p;
    return p;
}

bool ReadOriginPath(const char* tail, char* originPath, size_t capacity) {
    if (capacity == 0) return false;
    originPath[0] = '\0';
    const char* p = SkipSpaces(tail);
    if (!StartsWithSwitch(p)) return false;
    p = SkipSpaces(p + SwitchLength);
    CopyText(originPath, capacity, p);
    return originPath[0] != '\0';
}
