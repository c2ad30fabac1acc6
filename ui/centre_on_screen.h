// Centring a top-level window on the screen; both dialogs of the setup open this way.
#pragma once

#include <windows.h>

// Moves the window so that it sits in the middle of the screen, keeping its size and z-order.
void CentreOnScreen(HWND window);
