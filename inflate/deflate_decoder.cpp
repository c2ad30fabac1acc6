// The deflate block decoder (RFC 1951): the stream loop, stored, fixed and dynamic blocks and
// the symbol loop that fills the window.
//
// Every block owns the tables it builds through DecodeTableOwner, so they are released on
// every return and also when the run is abandoned by an exception thrown from NextInputByte or
// FlushOutput. A stream that consumes bits beyond the end of its data (StreamOverrun) ends
// with result 1; looking at such bits, as the last lookup of a valid stream may, is no fault.
#include "inflate/bit_reader.h"
#include "inflate/decode_table.h"
#include "inflate/deflate_tables.h"
#include "inflate/deflate_window.h"

#include <cstring>

namespace {

constexpr int ResultOk = 0;
constexpr int ResultInvalid = 1;
constexpr int ResultReserved = 2;

constexpr uint32_t FixedLiteralCount = 288;
constexpr uint32_t FixedDistanceCount = 30;
constexpr uint32_t MaxLiteralCodes = 286;
constexpr uint32_t MaxDistanceCodes = 30;
constexpr uint32_t CodeLengthCodes = 19;

// True when the stream has run past the end of its data; cheap while it has not.
inline bool Overrun() {
    return State.BytesPastEnd != 0 && StreamOverrun();
}

// WindowPos on a local copy for the symbol loop, written back when it goes out of scope and
// around the calls that use State.WindowPos themselves.
class LocalWindowPos {
  public:
    LocalWindowPos() : pos(State.WindowPos) {}
    ~LocalWindowPos() { State.WindowPos = pos; }
    LocalWindowPos(const LocalWindowPos&) = delete;
    LocalWindowPos& operator=(const LocalWindowPos&) = delete;
    uint32_t pos; // where the next output byte goes
};

// Decodes the symbols of one block into the window up to its end-of-block code.
// 0 at the end of the block, 1 on an invalid code, an absent table or an overrun.
int DecodeCompressedData(const DecodeEntry* literals, const DecodeEntry* distances,
                         uint32_t literalBits, uint32_t distanceBits) {
    if (!literals) return ResultInvalid; // a code without symbols cannot even end the block
    LocalBitReader bits;
    LocalWindowPos window;
    uint8_t* const base = State.InflateWindow;
    for (;;) {
        const DecodeEntry* e = DecodeSymbol(literals, literalBits, bits);
        if (!e || bits.Overrun()) return ResultInvalid;
        if (e->Action == ActionPlain) {
            base[window.pos++] = static_cast<uint8_t>(e->Value);
            if (window.pos == WindowSize) {
                FlushWindow(WindowSize);
                window.pos = 0;
            }
            continue;
        }
        if (e->Action == ActionEndOfBlock) return ResultOk;
        uint32_t length = e->Value + bits.Take(e->Action);
        if (!distances) return ResultInvalid;
        const DecodeEntry* d = DecodeSymbol(distances, distanceBits, bits);
        if (!d) return ResultInvalid;
        uint32_t distance = d->Value + bits.Take(d->Action);
        if (bits.Overrun()) return ResultInvalid;
        if (distance <= window.pos && length < WindowSize - window.pos) {
            // The common case, inline: source and destination inside the window and no flush.
            uint8_t* to = base + window.pos;
            const uint8_t* from = to - distance;
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
            }
            window.pos += length;
        } else {
            State.WindowPos = window.pos;
            CopyMatch(length, distance);
            window.pos = State.WindowPos;
        }
    }
}

int CopyStoredBlock() {
    DiscardBits(State.BitCount % 8);
    uint32_t length = TakeBits(16);
    uint32_t complement = TakeBits(16);
    if (length != (~complement & 0xFFFF) || Overrun()) return ResultInvalid;
    // Bytes the reader already holds go first; then the data comes straight from the input.
    for (; length > 0 && State.BitCount >= 8; --length) {
        uint8_t byte = static_cast<uint8_t>(TakeBits(8));
        if (Overrun()) return ResultInvalid;
        PutWindowByte(byte);
    }
    uint8_t* window = State.InflateWindow;
    while (length > 0) {
        uint32_t pos = State.WindowPos;
        uint32_t piece = WindowSize - pos < length ? WindowSize - pos : length;
        for (uint32_t i = 0; i < piece; ++i) {
            if (NextInputByte(&State.InputByte) == 0) {
                ++State.BytesPastEnd; // the data ended inside the block
                return ResultInvalid;
            }
            window[pos + i] = static_cast<uint8_t>(State.InputByte);
        }
        length -= piece;
        State.WindowPos = pos + piece;
        if (State.WindowPos == WindowSize) {
            FlushWindow(WindowSize);
            State.WindowPos = 0;
        }
    }
    return ResultOk;
}

int DecodeFixedBlock() {
    uint32_t lengths[FixedLiteralCount];
    for (uint32_t s = 0; s < FixedLiteralCount; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    DecodeTableOwner literals;
    uint32_t literalBits = FixedLiteralLookupBits;
    int r = BuildDecodeTable(lengths, FixedLiteralCount, 257, LengthBase, LengthExtra,
                             literals.Slot(), &literalBits);
    if (r != TableComplete) return r;

    for (uint32_t s = 0; s < FixedDistanceCount; ++s) lengths[s] = 5;
    DecodeTableOwner distances;
    uint32_t distanceBits = FixedDistanceLookupBits;
    r = BuildDecodeTable(lengths, FixedDistanceCount, 0, DistanceBase, DistanceExtra,
                         distances.Slot(), &distanceBits);
    // This code is always incomplete (30 of its 32 codes are used); that is accepted.
    if (r > TableIncomplete) return r;

    if (DecodeCompressedData(literals.Get(), distances.Get(), literalBits, distanceBits) != 0)
        return ResultInvalid;
    return ResultOk;
}

// Reads the nl + nd code lengths of a dynamic block with the code-length table.
int ReadCodeLengths(const DecodeEntry* table, uint32_t bits, uint32_t* lengths, uint32_t total) {
    if (!table) return ResultInvalid; // no code-length code at all: no symbol can be read
    uint32_t stored = 0;
    uint32_t previous = 0;
    while (stored < total) {
        RequireBits(bits);
        const DecodeEntry& e = table[ShowBits(bits)];
        // The table has no link entries (its width is its longest code). A filler is no
        // symbol: the spare code of a code-length code made of one one-bit code.
        if (e.Action > ActionPlain) return ResultInvalid;
        DiscardBits(e.CodeBits);
        uint32_t symbol = e.Value;
        uint32_t repeat;
        uint32_t value;
        if (Overrun()) return ResultInvalid;
        if (symbol < 16) {
            lengths[stored++] = symbol;
            previous = symbol;
            continue;
        }
        if (symbol == 16) {
            repeat = 3 + TakeBits(2);
            value = previous;
        } else if (symbol == 17) {
            repeat = 3 + TakeBits(3);
            value = 0;
        } else {
            repeat = 11 + TakeBits(7);
            value = 0;
        }
        if (stored + repeat > total || Overrun()) return ResultInvalid;
        while (repeat-- > 0) lengths[stored++] = value;
        previous = value;
    }
    return Overrun() ? ResultInvalid : ResultOk;
}

int DecodeDynamicBlock() {
    uint32_t nl = TakeBits(5) + 257;
    uint32_t nd = TakeBits(5) + 1;
    uint32_t nb = TakeBits(4) + 4;
    if (nl > MaxLiteralCodes || nd > MaxDistanceCodes) return ResultInvalid;

    uint32_t lengths[MaxLiteralCodes + MaxDistanceCodes];
    if (Overrun()) return ResultInvalid;
    for (uint32_t j = 0; j < CodeLengthCodes; ++j) {
        lengths[CodeLengthOrder[j]] = j < nb ? TakeBits(3) : 0;
        if (Overrun()) return ResultInvalid;
    }

    {
        DecodeTableOwner codeLengths;
        uint32_t codeLengthBits = CodeLengthLookupBits;
        int r = BuildDecodeTable(lengths, CodeLengthCodes, CodeLengthCodes, nullptr, nullptr,
                                 codeLengths.Slot(), &codeLengthBits);
        if (r != TableComplete) return r;
        r = ReadCodeLengths(codeLengths.Get(), codeLengthBits, lengths, nl + nd);
        if (r != ResultOk) return r;
    }

    DecodeTableOwner literals;
    uint32_t literalBits = LiteralLookupBits;
    int r =
        BuildDecodeTable(lengths, nl, 257, LengthBase, LengthExtra, literals.Slot(), &literalBits);
    if (r != TableComplete) return r;

    DecodeTableOwner distances;
    uint32_t distanceBits = DistanceLookupBits;
    r = BuildDecodeTable(lengths + nl, nd, 0, DistanceBase, DistanceExtra, distances.Slot(),
                         &distanceBits);
    if (r != TableComplete) return r;

    if (DecodeCompressedData(literals.Get(), distances.Get(), literalBits, distanceBits) != 0)
        return ResultInvalid;
    return ResultOk;
}

int DecodeBlock(int* last) {
    *last = static_cast<int>(TakeBits(1));
    uint32_t type = TakeBits(2);
    if (Overrun()) return ResultInvalid;
    switch (type) {
    case 0:
        return CopyStoredBlock();
    case 1:
        return DecodeFixedBlock();
    case 2:
        return DecodeDynamicBlock();
    default:
        return ResultReserved;
    }
}

} // namespace

int DecodeDeflateStream() {
    State.WindowPos = 0;
    State.BitCount = 0;
    State.BitBuffer = 0;
    State.BytesPastEnd = 0;
    int last = 0;
    do {
        int r = DecodeBlock(&last);
        if (r != ResultOk) return r;
    } while (!last);
    FlushWindow(State.WindowPos);
    return ResultOk;
}
