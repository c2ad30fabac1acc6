// The decoder's bit reader over State.BitBuffer / State.BitCount, filled a byte at a time from
// NextInputByte. The next bit of the stream is bit 0 of BitBuffer; at most 23 bits are held.
//
// At the end of the entry's data NextInputByte returns 0 and leaves InputByte as it was; the
// reader still counts those 8 bits (a valid stream's last lookup may look beyond its end) and
// records the fetch in BytesPastEnd, so that a stream that actually consumes such bits can be
// told apart from one that only looked at them (StreamOverrun).
#pragma once

#include "inflate/deflate_tables.h"
#include "unzip/extract_state.h"

inline void RequireBits(uint32_t n) {
    while (State.BitCount < n) {
        if (NextInputByte(&State.InputByte) == 0) ++State.BytesPastEnd;
        State.BitBuffer |= static_cast<uint32_t>(State.InputByte) << State.BitCount;
        State.BitCount += 8;
    }
}

inline uint32_t ShowBits(uint32_t n) {
    return State.BitBuffer & BitMask[n];
}

inline void DiscardBits(uint32_t n) {
    State.BitBuffer >>= n;
    State.BitCount -= n;
}

// Requires n bits, returns them and discards them.
inline uint32_t TakeBits(uint32_t n) {
    RequireBits(n);
    uint32_t v = ShowBits(n);
    DiscardBits(n);
    return v;
}

// True once the stream has consumed bits that lie beyond the end of the entry's data: fewer
// bits remain in the buffer than were fetched past the end.
inline bool StreamOverrun() {
    return State.BitCount < 8 * State.BytesPastEnd;
}

// The bit reader as DecodeSymbol's bit source.
struct StateBitSource {
    uint32_t Show(uint32_t n) {
        RequireBits(n);
        return ShowBits(n);
    }
    void Drop(uint32_t n) { DiscardBits(n); }
};
