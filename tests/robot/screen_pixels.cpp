// Pixels read back from the screen: a window of another process paints into its own surface,
// so the robot copies from the screen DC at the window's place (the window must be visible and
// on top) into a 32-bit DIB section.
#include "tests/robot/png_writer.h"
#include "tests/robot/robot.h"

namespace robot {
namespace {

// Copies the screen rectangle into out; false when any GDI step fails.
bool CaptureScreen(int left, int top, int width, int height, Pixels* out) {
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(memory, old);
        if (ok) {
            out->width = width;
            out->height = height;
            const auto* pixels = static_cast<const uint32_t*>(bits);
            out->rgb.assign(pixels, pixels + static_cast<size_t>(width) * height);
            for (uint32_t& pixel : out->rgb) pixel &= 0x00FFFFFF;
        }
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace

Pixels CaptureClient(HWND window) {
    Pixels pixels;
    RECT client;
    POINT origin = {0, 0};
    if (GetClientRect(window, &client) && ClientToScreen(window, &origin)) {
        CaptureScreen(origin.x, origin.y, client.right, client.bottom, &pixels);
    }
    return pixels;
}

COLORREF ClientPixel(HWND window, int x, int y) {
    POINT at = {x, y};
    if (!ClientToScreen(window, &at)) return CLR_INVALID;
    Pixels one;
    if (!CaptureScreen(at.x, at.y, 1, 1, &one)) return CLR_INVALID;
    uint32_t rgb = one.rgb[0];
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool Screenshot(HWND window, const std::string& path) {
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (window != nullptr && !GetWindowRect(window, &area)) return false;
    Pixels pixels;
    if (!CaptureScreen(area.left, area.top, area.right - area.left, area.bottom - area.top,
                       &pixels)) {
        return false;
    }
    bool bare = path.find_first_of("\\/:") == std::string::npos;
    std::string target = bare ? ScreenshotDir() + path : path;
    return WritePng(target, pixels.width, pixels.height, pixels.rgb.data());
}

} // namespace robot
