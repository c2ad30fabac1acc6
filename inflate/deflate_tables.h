// The constant tables of the deflate decoder (RFC 1951, sections 3.2.5 and 3.2.7) and its
// first-level table widths.
#pragma once

#include <cstdint>

// First-level widths asked for the tables of a dynamic block.
constexpr uint32_t LiteralLookupBits = 9;
constexpr uint32_t DistanceLookupBits = 6;
// Fixed widths: the fixed codes and the code-length code.
constexpr uint32_t FixedLiteralLookupBits = 7;
constexpr uint32_t FixedDistanceLookupBits = 5;
constexpr uint32_t CodeLengthLookupBits = 7;

// Indexed by literal/length symbol - 257; symbols 286 and 287 have base 0 and the extra-bit
// count 99, which makes them invalid codes.
extern const uint16_t LengthBase[31];
extern const uint16_t LengthExtra[31];
// Indexed by distance symbol 0..29.
extern const uint16_t DistanceBase[30];
extern const uint16_t DistanceExtra[30];
// Order in which the code-length code's lengths are transmitted.
extern const uint32_t CodeLengthOrder[19];
// BitMask[n] = 2^n - 1.
extern const uint16_t BitMask[17];
