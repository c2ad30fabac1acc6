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

// The same reader on local copies of BitBuffer and BitCount, for the symbol loop: the compiler
// can keep them in registers across the calls of NextInputByte and FlushOutput, which it must
// otherwise assume change State. The copies go back to State when the reader goes out of scope.
class LocalBitReader {
  public:
    LocalBitReader() : buffer_(State.BitBuffer), count_(State.BitCount) {}
    ~LocalBitReader() {
        State.BitBuffer = buffer_;
        State.BitCount = count_;
    }
    LocalBitReader(const LocalBitReader&) = delete;
    LocalBitReader& operator=(const LocalBitReader&) = delete;

    void Require(uint32_t n) {
        while (count_ < n) {
            if (NextInputByte(&State.InputByte) == 0) ++State.BytesPastEnd;
            buffer_ |= static_cast<uint32_t>(State.InputByte) << count_;
            count_ += 8;
        }
    }
    uint32_t Show(uint32_t n) {
        Require(n);
        return buffer_ & BitMask[n];
    }
    void Drop(uint32_t n) {
        buffer_ >>= n;
        count_ -= n;
    }
    uint32_t Take(uint32_t n) {
        uint32_t v = Show(n);
        Drop(n);
        return v;
    }
    bool Overrun() const { return State.BytesPastEnd != 0 && count_ < 8 * State.BytesPastEnd; }

  private:
    uint32_t buffer_; // BitBuffer while the reader lives
    uint32_t count_;  // BitCount while the reader lives
};
