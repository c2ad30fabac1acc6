// The decoder's 32 KB sliding window (the first WindowSize bytes of State.InflateWindow) and
// its hand-over to the engine's output buffer. The window keeps its contents across the
// entries of one run: a distance that reaches back before the start of a stream copies what
// the window holds there.
#pragma once

#include <cstdint>

#include "unzip/extract_state.h"

// Hands the first n window bytes to OutBuf, calling FlushOutput whenever it fills.
void FlushWindow(uint32_t n);

// Appends one byte; a full window is flushed and starts again at 0.
inline void PutWindowByte(uint8_t byte) {
    State.InflateWindow[State.WindowPos++] = byte;
    if (State.WindowPos == WindowSize) {
        FlushWindow(WindowSize);
        State.WindowPos = 0;
    }
}

// Copies length bytes from distance bytes back (1..32768), as a byte-by-byte copy in
// increasing order would, splitting the copy where it meets the end of the window.
void CopyMatch(uint32_t length, uint32_t distance);
