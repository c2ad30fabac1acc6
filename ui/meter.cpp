// The "Meter" control: range and position in the window's extra bytes (each written as 32 bits
// and read back as its low 16 bits), repainted synchronously on every change so that the bar
// moves even while no message loop runs. The left part of the bar is filled in the highlight
// colour and the right part in the highlight-text colour, with the centred percentage drawn in
// the opposite colour on each side of the split.
#include "ui/meter.h"

#include "common/bounded_text.h"
#include "ui/message_numbers.h"

namespace {

constexpr int RangeSlot = 0; // offset of MeterRange in the window extra bytes
constexpr int PosSlot = 4;   // offset of MeterPos

const char MeterClassName[] = "Meter";

LRESULT StoreAndRepaint(HWND window, int slot, WPARAM value) {
    SetWindowLongA(window, slot, static_cast<LONG>(value));
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    return 0;
}

LRESULT ReadSlot(HWND window, int slot) {
    return static_cast<LRESULT>(static_cast<unsigned long>(GetWindowLongA(window, slot)) & 0xFFFF);
}

void PaintMeter(HWND window) {
    unsigned long range = static_cast<unsigned long>(SendMessageA(window, MM_GETRANGE, 0, 0));
    unsigned long pos = static_cast<unsigned long>(SendMessageA(window, MM_GETPOS, 0, 0));

    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));

    RECT client;
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    MeterFigures figures = ComputeMeterFigures(range, pos, width);

    char text[16];
    FormatText(text, sizeof text, "%d%%", figures.Percent);
    const UINT length = static_cast<UINT>(lstrlenA(text));

    SIZE one = {0, 0};
    GetTextExtentPoint32A(dc, "X", 1, &one);
    const int x = width / 2;
    const int y = (height - one.cy) / 2;

    RECT part = {0, 0, figures.Split, height};
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &part, text, length, nullptr);

    part.left = figures.Split;
    part.right = width;
    COLORREF replaced = SetTextColor(dc, GetBkColor(dc));
    SetBkColor(dc, replaced);
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &part, text, length, nullptr);

    EndPaint(window, &ps);
}

} // namespace

void RegisterMeterClass(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MeterWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 8;
    wc.hInstance = instance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr; // the paint handler covers the whole client area
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = MeterClassName;
    RegisterClassA(&wc); // a second registration fails harmlessly; nothing to act on
}

LRESULT CALLBACK MeterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        SendMessageA(window, MM_SETRANGE, 100, 0);
        SendMessageA(window, MM_SETPOS, 50, 0);
        return 0;
    case MM_SETRANGE:
        return StoreAndRepaint(window, RangeSlot, wParam);
    case MM_SETPOS:
        return StoreAndRepaint(window, PosSlot, wParam);
    case MM_GETRANGE:
        return ReadSlot(window, RangeSlot);
    case MM_GETPOS:
        return ReadSlot(window, PosSlot);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT:
        PaintMeter(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
