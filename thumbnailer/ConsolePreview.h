// Shows the captured frame on the console window.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

// Draws frame (height rows of 3 * width bytes, top row first, blue-green-red
// pixels, no padding) onto consoleWindow with its top-left pixel at (25, 125)
// of the client area, over a rectangle from 100 pixels below the top edge to
// the bottom. Shows the frame and returns; nothing is printed, and failures
// only mean that nothing is drawn. Call only when the window is visible.
void DrawConsolePreview(HWND consoleWindow, const BYTE* frame, int32_t width, int32_t height);
