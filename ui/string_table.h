// The string table as code page 950 bytes, generated from a resource script's STRINGTABLE
// by ui/resources/derive_string_table.py. Entries are sorted by id.
#pragma once

#include <cstddef>

struct StringTableEntry {
    int Id;           // string resource id
    const char* Text; // the text as LoadStringA delivers it on a code page 950 system
    size_t Length;    // its length in bytes
};

extern const StringTableEntry StringTable[];
extern const size_t StringTableCount;
