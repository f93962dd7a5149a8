#include "thumbnailer/ConsolePreview.h"

#include "thumbnailer/DibBitmap.h"
#include "thumbnailer/GdiOwners.h"

namespace {

constexpr int kBitsPerPixel = 24;
constexpr int kBackgroundTop = 100;
constexpr int kFrameLeft = 25;
constexpr int kFrameTop = 125;

void CopyOntoWindow(HWND consoleWindow, const DibBitmap& bitmap, int32_t width, int32_t height) {
  ScopedWindowDc window(consoleWindow);
  ScopedMemoryDc memory(CreateCompatibleDC(window.Get()));
  {
    ScopedSelection selection(memory.Get(), bitmap.Bitmap());
    RECT outer = {};
    GetWindowRect(consoleWindow, &outer);
    // GetWindowRect gives screen coordinates, so the differences are needed: edges at 200 and 1100
    // give a right side of 900.
    Rectangle(window.Get(), 0, kBackgroundTop, outer.right - outer.left, outer.bottom - outer.top);
    BitBlt(window.Get(), kFrameLeft, kFrameTop, width, height, memory.Get(), 0, 0, SRCCOPY);
  }
  // The window DC goes back before the memory DC is deleted.
  window.Reset();
}

}  // namespace

void DrawConsolePreview(HWND consoleWindow, const BYTE* frame, int32_t width, int32_t height) {
  DibBitmap bitmap(false);
  if (!bitmap.SetPixels(width, height, kBitsPerPixel, frame, true)) return;
  CopyOntoWindow(consoleWindow, bitmap, width, height);
}
