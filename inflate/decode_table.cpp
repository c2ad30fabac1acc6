// Building and releasing the Huffman decoding tables (see decode_table.h).
//
// The codes are walked in canonical order (by length, then by symbol) with the current code
// kept bit-reversed, so that a code's first bit is bit 0 of the index. Each table, first-level
// or sub-table, is one allocation whose first entry is a chain header linking to the next table
// of the same build; the handle and every link designate the entry after the header.
#include "inflate/decode_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

void* DefaultAllocate(size_t bytes) {
    return std::malloc(bytes);
}
void DefaultRelease(void* block) {
    std::free(block);
}

// The text written when a table cannot be allocated: a line feed, the words and a blank.
constexpr char OutOfMemoryText[] = "\n*** inflate out of memory *** ";
static_assert(sizeof(OutOfMemoryText) - 1 == 31);

// The chain header of the table whose handle is table.
DecodeEntry* HeaderOf(DecodeEntry* table) {
    return table - 1;
}

// Working data of one build, local to the call.
struct Build {
    uint32_t lengthCount[MaxCodeLength + 1];    // codes of each length (fillers added at maxLen)
    uint16_t sorted[MaxCodeSymbols];            // symbols by code length, then by number
    uint32_t symbolCount;                       // symbols with a code
    DecodeEntry* levelTable[MaxCodeLength + 1]; // open table per level
    uint32_t levelSize[MaxCodeLength + 1];      // its number of entries
    uint32_t levelPrefix[MaxCodeLength + 1];    // the code's low start bits it belongs to
    DecodeEntry* first;                         // first table of the chain, or nullptr
    DecodeEntry* last;                          // most recently allocated table
};

// Allocates a table of 2^width entries plus its header and chains it after the last one.
DecodeEntry* AllocateTable(Build& b, uint32_t width) {
    size_t entries = (size_t{1} << width) + 1;
    auto* block = static_cast<DecodeEntry*>(TableAllocator.Allocate(entries * sizeof(DecodeEntry)));
    if (!block) return nullptr;
    for (size_t i = 0; i < entries; ++i) {
        block[i].Action = ActionInvalid;
        block[i].CodeBits = 0;
        block[i].SubTable = nullptr;
    }
    DecodeEntry* table = block + 1;
    if (b.last) {
        HeaderOf(b.last)->SubTable = table;
    } else {
        b.first = table;
    }
    b.last = table;
    return table;
}

// Width of a new table for codes of length k at a level starting at bit start: as wide as
// the part of the code below this prefix needs, never above limit.
uint32_t TableWidth(const Build& b, uint32_t k, uint32_t start, uint32_t limit, uint32_t left) {
    uint32_t j = k - start < limit ? k - start : limit;
    if ((uint32_t{1} << j) > left && j < limit) {
        uint32_t spare = (uint32_t{1} << j) - left;
        uint32_t next = k;
        while (++j < limit) {
            spare *= 2;
            ++next;
            if (spare <= b.lengthCount[next]) break;
            spare -= b.lengthCount[next];
        }
    }
    return j;
}

// The entry for the next code: a symbol from the sorted list, or a filler once it is used up.
DecodeEntry MakeEntry(const Build& b, uint32_t index, uint32_t codeBits, uint32_t simpleCount,
                      const uint16_t* bases, const uint16_t* extras, uint16_t& lastValue) {
    DecodeEntry e{};
    e.CodeBits = static_cast<uint8_t>(codeBits);
    if (index >= b.symbolCount) {
        e.Action = ActionInvalid;
        e.Value = lastValue;
        return e;
    }
    uint32_t s = b.sorted[index];
    if (s < simpleCount) {
        e.Action = s < 256 ? ActionPlain : ActionEndOfBlock;
        e.Value = static_cast<uint16_t>(s);
    } else {
        uint8_t extra = static_cast<uint8_t>(extras[s - simpleCount]);
        // A count that would read as a link must never send a lookup through Value.
        e.Action = (extra > ActionPlain) ? ActionInvalid : extra;
        e.Value = bases[s - simpleCount];
    }
    lastValue = e.Value;
    return e;
}

} // namespace

DecodeTableAllocator TableAllocator = {DefaultAllocate, DefaultRelease};

void FreeDecodeTable(DecodeEntry* table) {
    while (table) {
        DecodeEntry* header = HeaderOf(table);
        DecodeEntry* next = header->SubTable;
        TableAllocator.Release(header);
        table = next;
    }
}

int BuildDecodeTable(const uint32_t* lengths, uint32_t count, uint32_t simpleCount,
                     const uint16_t* bases, const uint16_t* extras, DecodeEntry** table,
                     uint32_t* lookupBits) {
    *table = nullptr;
    if (count > MaxCodeSymbols) return TableOversubscribed;
    Build b{};

    // 1. Count the codes of each length.
    for (uint32_t s = 0; s < count; ++s) {
        if (lengths[s] > MaxCodeLength) return TableOversubscribed;
        ++b.lengthCount[lengths[s]];
    }
    // 2. No codes at all.
    if (b.lengthCount[0] == count) {
        *lookupBits = 0;
        return TableComplete;
    }
    if (simpleCount < count && (!bases || !extras)) {
        // Symbols that need bases and extra counts but have none: refuse, as the caller
        // asked for something that cannot be built.
        for (uint32_t s = simpleCount; s < count; ++s)
            if (lengths[s] != 0) return TableOversubscribed;
    }

    // 3. Shortest and longest code; clamp the first-level width between them.
    uint32_t minLen = 1;
    while (b.lengthCount[minLen] == 0) ++minLen;
    uint32_t maxLen = MaxCodeLength;
    while (b.lengthCount[maxLen] == 0) --maxLen;
    uint32_t lb = *lookupBits;
    if (lb < minLen) lb = minLen;
    if (lb > maxLen) lb = maxLen;
    *lookupBits = lb;

    // 4. Completeness: what room is left over becomes filler codes of the longest length.
    int32_t room = int32_t{1} << minLen;
    for (uint32_t len = minLen; len < maxLen; ++len) {
        room -= static_cast<int32_t>(b.lengthCount[len]);
        if (room < 0) return TableOversubscribed;
        room *= 2;
    }
    room -= static_cast<int32_t>(b.lengthCount[maxLen]);
    if (room < 0) return TableOversubscribed;
    const uint32_t fillers = static_cast<uint32_t>(room);
    b.lengthCount[maxLen] += fillers;

    // 5. Symbols by code length, then by number.
    uint32_t offset[MaxCodeLength + 2] = {};
    for (uint32_t len = 1; len <= MaxCodeLength; ++len)
        offset[len + 1] =
            offset[len] + (len == maxLen ? b.lengthCount[len] - fillers : b.lengthCount[len]);
    for (uint32_t s = 0; s < count; ++s)
        if (lengths[s]) b.sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    b.symbolCount = count - b.lengthCount[0];

    // 6. Walk every code in canonical order, opening tables as codes outgrow the open ones.
    int32_t h = -1;     // current level, none open yet
    uint32_t start = 0; // first code bit the current level resolves
    uint32_t code = 0;  // current code, bit-reversed
    uint32_t next = 0;  // next symbol of the sorted list
    uint16_t lastValue = 0;
    for (uint32_t k = minLen; k <= maxLen; ++k) {
        for (uint32_t left = b.lengthCount[k]; left > 0; --left) {
            while (h < 0 || k > start + lb) {
                uint32_t levelStart = (h < 0) ? 0 : start + lb;
                uint32_t limit = maxLen - levelStart < lb ? maxLen - levelStart : lb;
                uint32_t j = TableWidth(b, k, levelStart, limit, left);
                DecodeEntry* t = AllocateTable(b, j);
                if (!t) {
                    FreeDecodeTable(b.first);
                    std::fwrite(OutOfMemoryText, 1, sizeof(OutOfMemoryText) - 1, stderr);
                    std::fflush(stderr);
                    return TableOutOfMemory;
                }
                ++h;
                if (h > 0) {
                    // Link from the parent; the bits of code from levelStart on are all 0 here,
                    // so the index lies in the parent whenever the code is complete.
                    uint32_t index = code >> start;
                    if (index >= b.levelSize[h - 1] || (b.levelSize[h - 1] >> lb) != 1) {
                        FreeDecodeTable(b.first);
                        return TableOversubscribed;
                    }
                    DecodeEntry& link = b.levelTable[h - 1][index];
                    link.Action = static_cast<uint8_t>(ActionPlain + j);
                    link.CodeBits = static_cast<uint8_t>(lb);
                    link.SubTable = t;
                    b.levelPrefix[h] = code & ((uint32_t{1} << levelStart) - 1);
                } else if (j != lb) {
                    // The first level is always indexed with lb bits.
                    FreeDecodeTable(b.first);
                    return TableOversubscribed;
                }
                start = levelStart;
                b.levelTable[h] = t;
                b.levelSize[h] = uint32_t{1} << j;
            }

            // Make the code's entry and replicate it over the index bits it leaves free.
            DecodeEntry e = MakeEntry(b, next++, k - start, simpleCount, bases, extras, lastValue);
            uint32_t step = uint32_t{1} << (k - start);
            for (uint32_t i = code >> start; i < b.levelSize[h]; i += step) b.levelTable[h][i] = e;

            // Advance the bit-reversed counter of k bits.
            uint32_t bit = uint32_t{1} << (k - 1);
            while (code & bit) {
                code ^= bit;
                bit >>= 1;
            }
            code |= bit;

            // Close the tables whose prefix the code has left.
            while (h > 0 && (code & ((uint32_t{1} << start) - 1)) != b.levelPrefix[h]) {
                --h;
                start -= lb;
            }
        }
    }

    *table = b.first;
    // 7. Fillers make the code incomplete, except for a single one-bit code.
    return (fillers > 0 && maxLen != 1) ? TableIncomplete : TableComplete;
}
