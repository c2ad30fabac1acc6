// The "Meter" control of the progress dialog: a two-coloured bar with the percentage centred
// on it. Range and position live in the window's 8 extra bytes and count as unsigned 16-bit
// quantities. The arithmetic that turns them into the painted figures is portable, so that it
// is checked natively as well as through the real window.
#pragma once

// What one paint of the meter shows.
struct MeterFigures {
    int Percent; // pos * 100 / range, truncated; may exceed 100 when pos > range
    int Split;   // client x where the highlight part ends, 0..width
};

// The figures for a range and position as stored (only their low 16 bits count) and a client
// width. A range of 0 paints as range 1 at position 0. The products are formed in 64 bits,
// and the split is held to the width, so no client size can overflow them.
inline MeterFigures ComputeMeterFigures(unsigned long range, unsigned long pos, int width) {
    long long r = static_cast<long long>(range & 0xFFFF);
    long long p = static_cast<long long>(pos & 0xFFFF);
    if (r == 0) {
        r = 1;
        p = 0;
    }
    long long split = width > 0 ? p * width / r : 0;
    if (split > width) split = width; // past the right edge paints the same as at it
    return MeterFigures{static_cast<int>(p * 100 / r), static_cast<int>(split)};
}

#ifdef _WIN32
#include <windows.h>

// Registers the "Meter" window class for the instance; the result is deliberately not tested.
void RegisterMeterClass(HINSTANCE instance);

LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#endif
