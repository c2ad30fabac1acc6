// Entry selection: the caller's name filter, the test for stored names that would lead outside
// the output folder, and the output path built from OutputDir and the stored name. Every scan
// for a separator steps over double-byte characters (common/path_text.h): in code page 950 the
// second byte of 功 is 0x5C.
#include "unzip/extract_state.h"

#include "common/bounded_text.h"
#include "common/path_text.h"

#include <cstring>

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSeparatorChar(char c) {
    return c == '\\' || c == '/';
}

} // namespace

bool MatchNameFilter() {
    const NameFilterNode* node = State.Options->NameFilter;
    if (node == nullptr) return true;
    for (; node != nullptr; node = node->Next) {
        ReplaceSeparator(State.EntryName, '\\', '/');
        if (Host->SameTextIgnoringCase(node->Name, State.EntryName)) return true;
    }
    return false;
}

const char* BaseName(const char* text) {
    const char* separator = FindLastSeparator(text, Separators::BackslashOrSlash);
    // A separator in the first position does not count.
    if (separator == nullptr || separator == text) return text;
    return separator + 1;
}

bool LeadsOutside(const char* name) {
    // Walk the name character by character: a ".." component, or an ASCII letter followed by
    // ':' (a drive), wherever it stands.
    const char* componentStart = name;
    for (const char* p = name;; p = NextChar(p)) {
        if (*p == '\0' || IsSeparatorChar(*p)) {
            size_t length = static_cast<size_t>(p - componentStart);
            if (length == 2 && componentStart[0] == '.' && componentStart[1] == '.') return true;
            if (*p == '\0') return false;
            componentStart = p + 1;
            continue;
        }
        if (IsAsciiLetter(*p) && p[1] == ':') return true;
    }
}

bool BuildOutputPath() {
    char path[NameCapacity];
    bool fits = CopyText(path, sizeof path, State.Options->OutputDir);
    if (path[0] != '\0')
        fits = AppendBackslashIfMissing(path, sizeof path, Separators::BackslashOrSlash) && fits;
    const char* name = State.EntryName;
    if (State.Options->KeepPaths != 0) {
        if (IsSeparatorChar(name[0])) ++name;
    } else {
        name = BaseName(name);
    }
    fits = AppendText(path, sizeof path, name) && fits;
    ReplaceSeparator(path, '/', '\\');
    std::memcpy(State.EntryName, path, sizeof path);
    return fits;
}
