// The sliding window: flushing into OutBuf and copying matches (see deflate_window.h).
#include "inflate/deflate_window.h"

#include <cstring>

void FlushWindow(uint32_t n) {
    const uint8_t* from = State.InflateWindow;
    while (n > 0) {
        uint32_t piece = IoBlockSize - State.OutCount;
        if (piece > n) piece = n;
        std::memcpy(State.OutPtr, from, piece);
        State.OutPtr += piece;
        State.OutCount += piece;
        from += piece;
        n -= piece;
        if (State.OutCount >= IoBlockSize) FlushOutput();
    }
}

void CopyMatch(uint32_t length, uint32_t distance) {
    uint8_t* window = State.InflateWindow;
    uint32_t from = State.WindowPos - distance;
    while (length > 0) {
        from &= WindowSize - 1;
        uint32_t pos = State.WindowPos;
        uint32_t piece = WindowSize - (from > pos ? from : pos);
        if (piece > length) piece = length;
        length -= piece;
        if (pos - from >= piece) {
            // The source lies at least piece bytes behind, or ahead: no byte of the piece is
            // read after being written, so the piece moves as one block.
            std::memmove(window + pos, window + from, piece);
        } else {
            // Overlapping from behind: bytes written earlier in the piece are read again, so
            // a distance shorter than the length repeats the last distance bytes.
            uint8_t* d = window + pos;
            const uint8_t* s = window + from;
            for (uint32_t i = 0; i < piece; ++i) d[i] = s[i];
        }
        State.WindowPos = pos + piece;
        from += piece;
        if (State.WindowPos == WindowSize) {
            FlushWindow(WindowSize);
            State.WindowPos = 0;
        }
    }
}
