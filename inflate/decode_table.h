// Huffman decoding tables for the deflate decoder.
//
// A table is indexed by the next bits of the input, the first-arriving bit as bit 0 of the
// index, so that one lookup resolves every code no longer than the table's first-level width;
// longer codes continue through sub-tables hanging off link entries. All tables of one build
// form a chain that the first-level handle owns: one FreeDecodeTable releases them all.
//
// Behaviour on hostile input: BuildDecodeTable accepts any lengths, counts and widths. Lengths
// above 16 or counts above 288 give result 2 without allocating; a table is only ever indexed
// within its size, and an extra-bit count that would read as a link is entered as an invalid
// code. DecodeSymbol must be given a present table and the width its build handed back.
#pragma once

#include <cstddef>
#include <cstdint>

// One table entry. Action says what it stands for:
//   0..13  a length or distance symbol followed by that many extra bits; Value = its base
//   15     end of block (Value 256)          16   plain symbol (literal, code-length symbol)
//   17..   link: the next Action - 16 bits index SubTable (never 99)
//   99     invalid code (Value repeats the last symbol entry made before it)
struct DecodeEntry {
    uint8_t Action;   // see above
    uint8_t CodeBits; // code bits this entry accounts for at its level
    union {
        uint16_t Value;        // symbol value or base
        DecodeEntry* SubTable; // link entries: the next-level table
    };
};

constexpr uint8_t ActionEndOfBlock = 15;
constexpr uint8_t ActionPlain = 16;
constexpr uint8_t ActionInvalid = 99;

constexpr uint32_t MaxCodeSymbols = 288; // largest alphabet: fixed literal/length code
constexpr uint32_t MaxCodeLength = 16;   // deflate itself uses at most 15

// Build results.
constexpr int TableComplete = 0;       // also: no codes at all, or one code of length 1
constexpr int TableIncomplete = 1;     // filler entries added; the caller must free the chain
constexpr int TableOversubscribed = 2; // nothing allocated
constexpr int TableOutOfMemory = 3;    // nothing held; the out-of-memory text was written

// Builds the tables for `count` code lengths (0: no code). Symbols below simpleCount are plain
// (Action 16 below 256, else 15, Value the symbol); the others take Value from
// bases[s - simpleCount] and Action from the low 8 bits of extras[s - simpleCount].
// lookupBits: in, the first-level width asked for; out, the width used (0 without codes).
// *table receives the first-level handle, or nullptr when there is no code or on results 2, 3.
int BuildDecodeTable(const uint32_t* lengths, uint32_t count, uint32_t simpleCount,
                     const uint16_t* bases, const uint16_t* extras, DecodeEntry** table,
                     uint32_t* lookupBits);

// Releases every table of the chain that starts at table; nullptr does nothing.
void FreeDecodeTable(DecodeEntry* table);

// The allocator the builds use; tests replace it to fail a chosen allocation.
struct DecodeTableAllocator {
    void* (*Allocate)(size_t bytes); // nullptr when memory ran out
    void (*Release)(void* block);
};
extern DecodeTableAllocator TableAllocator;

// Resolves one code with the bit source `source`, which offers Show(n) (the next n bits,
// n at most 16, the next stream bit as bit 0, fetching input as needed) and Drop(n).
// Returns the final entry (Action 16 or below), or nullptr for an invalid code.
template <class BitSource>
inline const DecodeEntry* DecodeSymbol(const DecodeEntry* table, uint32_t lookupBits,
                                       BitSource& source) {
    const DecodeEntry* entry = &table[source.Show(lookupBits)];
    while (entry->Action > ActionPlain) {
        if (entry->Action == ActionInvalid) return nullptr;
        source.Drop(entry->CodeBits);
        uint32_t n = entry->Action - ActionPlain;
        entry = &entry->SubTable[source.Show(n)];
    }
    source.Drop(entry->CodeBits);
    return entry;
}

// Releases a chain when it goes out of scope, also when a run is abandoned by an exception
// thrown from the input or output side while the table is in use.
class DecodeTableOwner {
  public:
    DecodeTableOwner() = default;
    ~DecodeTableOwner() { FreeDecodeTable(table_); }
    DecodeTableOwner(const DecodeTableOwner&) = delete;
    DecodeTableOwner& operator=(const DecodeTableOwner&) = delete;

    // Where BuildDecodeTable stores the handle.
    DecodeEntry** Slot() { return &table_; }
    const DecodeEntry* Get() const { return table_; }
    // Releases the chain now.
    void Reset() {
        FreeDecodeTable(table_);
        table_ = nullptr;
    }

  private:
    DecodeEntry* table_ = nullptr; // first-level handle of the owned chain, or nullptr
};
