// The drawing calls: memory DCs, 24-bit DIB sections and copies between
// them, and the console window's DC, whose picture goes to the terminal when
// the DC is released. A console program has no other window to draw on.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/Win32.h"
#include "platform/posix/ConsoleWindow.h"
#include "platform/posix/GdiObjectTable.h"
#include "platform/posix/GdiTesting.h"
#include "platform/posix/TerminalOutput.h"

using platform::Bitmap;
using platform::DcKind;
using platform::DeviceContext;
using platform::GdiObjectTable;
using platform::PixelImage;
using platform::WindowBlit;

namespace {

constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr int kBitsPerPixel = 24;
// The cell a terminal is taken to have when it reports the window in cells only.
constexpr LONG kCellWidthInPixels = 8;
constexpr LONG kCellHeightInPixels = 16;

// Also when GetConsoleWindow hides it for want of a terminal: drawing with
// the handle then still works, and goes to standard output.
bool IsConsoleWindow(HWND window) { return window == platform::ConsoleWindowHandle(); }

struct DibDescription {
  int width;
  int height;
  bool topRowFirst;
};

// The DIBs this layer knows: uncompressed 24-bit, described by at least a
// 40-byte header; a negative height means top row first.
bool ReadDescription(const BITMAPINFO* info, UINT usage, DibDescription* description) {
  if (info == nullptr || usage != DIB_RGB_COLORS) return false;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biBitCount != kBitsPerPixel || header.biCompression != BI_RGB)
    return false;
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return false;
  description->width = header.biWidth;
  description->height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  description->topRowFirst = header.biHeight < 0;
  return true;
}

// What was copied onto a window, as one picture covering all of it; parts
// between the copies are black.
bool ComposeWindow(const std::vector<WindowBlit>& blits, PixelImage* picture) {
  if (blits.empty()) return false;
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (const WindowBlit& blit : blits) {
    left = std::min<int64_t>(left, blit.x);
    top = std::min<int64_t>(top, blit.y);
    right = std::max<int64_t>(right, int64_t{blit.x} + blit.pixels.Width());
    bottom = std::max<int64_t>(bottom, int64_t{blit.y} + blit.pixels.Height());
  }
  if (right - left > INT_MAX || bottom - top > INT_MAX) return false;
  if (!PixelImage::Allocate(static_cast<int>(right - left), static_cast<int>(bottom - top), true, picture))
    return false;
  for (const WindowBlit& blit : blits)
    picture->CopyFrom(blit.pixels, 0, 0, static_cast<int>(blit.x - left), static_cast<int>(blit.y - top),
                      blit.pixels.Width(), blit.pixels.Height());
  return true;
}

void ShowOnTerminal(const std::vector<WindowBlit>& blits) {
  PixelImage picture;
  if (!ComposeWindow(blits, &picture)) return;
  platform::WriteToTerminal(platform::RenderHalfBlocks(picture, platform::CurrentTerminalSize()));
}

// The part of the source bitmap that a copy of width x height pixels from
// (sourceX, sourceY) reads, as a picture of its own; the blit's place moves
// by what was cut off at the top and left.
bool CutOut(const PixelImage& source, int sourceX, int sourceY, int width, int height, WindowBlit* blit) {
  const int64_t fromX = std::max(sourceX, 0), fromY = std::max(sourceY, 0);
  const int64_t toX = std::min<int64_t>(int64_t{sourceX} + width, source.Width());
  const int64_t toY = std::min<int64_t>(int64_t{sourceY} + height, source.Height());
  if (toX <= fromX || toY <= fromY) return false;
  if (!PixelImage::Allocate(static_cast<int>(toX - fromX), static_cast<int>(toY - fromY), true,
                            &blit->pixels))
    return false;
  blit->pixels.CopyFrom(source, static_cast<int>(fromX), static_cast<int>(fromY), 0, 0, blit->pixels.Width(),
                        blit->pixels.Height());
  blit->x += static_cast<int>(fromX - sourceX);
  blit->y += static_cast<int>(fromY - sourceY);
  return true;
}

bool CopyOntoDc(DeviceContext* target, int x, int y, int width, int height, const PixelImage& source,
                int sourceX, int sourceY) {
  GdiObjectTable& table = GdiObjectTable::Instance();
  switch (target->kind) {
    case DcKind::kScreen:
      return true;  // there is no screen to show it on
    case DcKind::kMemory: {
      Bitmap* bitmap = table.FindBitmap(target->selected);
      if (bitmap != nullptr) bitmap->pixels.CopyFrom(source, sourceX, sourceY, x, y, width, height);
      return true;
    }
    case DcKind::kWindow: {
      WindowBlit blit{x, y, PixelImage()};
      if (CutOut(source, sourceX, sourceY, width, height, &blit)) target->blits.push_back(std::move(blit));
      return true;
    }
  }
  return false;
}

HDC AddDc(DcKind kind, HWND window) {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  try {
    return table.AddDc(DeviceContext{kind, window, GdiObjectTable::StockBitmap(), {}});
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace

HDC WINAPI GetDC(HWND window) {
  if (window == nullptr) return AddDc(DcKind::kScreen, nullptr);
  if (!IsConsoleWindow(window)) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  return AddDc(DcKind::kWindow, window);
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::optional<DeviceContext> released;
  {
    std::lock_guard<std::mutex> guard(table.Mutex());
    const DeviceContext* found = table.FindDc(dc);
    if (found == nullptr || found->kind == DcKind::kMemory || found->window != window) return 0;
    released = table.RemoveDc(dc);
  }
  try {
    ShowOnTerminal(released->blits);
  } catch (const std::bad_alloc&) {
    // The DC is gone either way; a picture too big to render is not shown.
  }
  return 1;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
  if (dc != nullptr) {
    GdiObjectTable& table = GdiObjectTable::Instance();
    std::lock_guard<std::mutex> guard(table.Mutex());
    if (table.FindDc(dc) == nullptr) return nullptr;
  }
  return AddDc(DcKind::kMemory, nullptr);
}

BOOL WINAPI DeleteDC(HDC dc) {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  const DeviceContext* found = table.FindDc(dc);
  if (found == nullptr || found->kind != DcKind::kMemory) return FALSE;
  // The bitmap outlives the DC; it only becomes free to delete or select again.
  if (Bitmap* bitmap = table.FindBitmap(found->selected)) bitmap->selectedInto = nullptr;
  table.RemoveDc(dc);
  return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  DeviceContext* context = table.FindDc(dc);
  if (context == nullptr || context->kind != DcKind::kMemory) return nullptr;
  Bitmap* bitmap = table.FindBitmap(object);
  if (bitmap == nullptr && object != GdiObjectTable::StockBitmap()) return nullptr;
  // A bitmap can be selected into one DC at a time.
  if (bitmap != nullptr && bitmap->selectedInto != nullptr && bitmap->selectedInto != dc) return nullptr;
  const HGDIOBJ previous = context->selected;
  if (Bitmap* previousBitmap = table.FindBitmap(previous)) previousBitmap->selectedInto = nullptr;
  if (bitmap != nullptr) bitmap->selectedInto = dc;
  context->selected = object;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  if (object == GdiObjectTable::StockBitmap()) return TRUE;
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  const Bitmap* bitmap = table.FindBitmap(object);
  if (bitmap == nullptr || bitmap->selectedInto != nullptr) return FALSE;
  table.RemoveBitmap(object);
  return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset) {
  if (bits != nullptr) *bits = nullptr;
  DibDescription description;
  if (!ReadDescription(info, usage, &description) || section != nullptr || offset != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  if (dc != nullptr && table.FindDc(dc) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    Bitmap bitmap;
    if (!PixelImage::Allocate(description.width, description.height, description.topRowFirst,
                              &bitmap.pixels)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const HGDIOBJ made = table.AddBitmap(std::move(bitmap));
    if (bits != nullptr) *bits = table.FindBitmap(made)->pixels.Bits();
    return made;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Scan lines are numbered in the source's own order (from the bottom for a
// bottom-row-first source, from the top otherwise) and land on the line of
// the same number in the bitmap, so a source of the bitmap's size arrives
// upright whatever its order. Each source row is read at the padded distance
// of a DIB row.
int WINAPI SetDIBits(HDC, HBITMAP target, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage) {
  DibDescription source;
  if (bits == nullptr || !ReadDescription(info, usage, &source)) return 0;
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  Bitmap* bitmap = table.FindBitmap(target);
  if (bitmap == nullptr || start >= static_cast<UINT>(source.height)) return 0;
  PixelImage& pixels = bitmap->pixels;
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(source.height) - start);
  const size_t stride = PixelImage::StrideFor(source.width);
  const size_t rowBytes =
      static_cast<size_t>(std::min(source.width, pixels.Width())) * PixelImage::kBytesPerPixel;
  const uint8_t* from = static_cast<const uint8_t*>(bits);
  for (UINT index = 0; index < count; ++index, from += stride) {
    const int64_t line = int64_t{start} + index;
    if (line >= pixels.Height()) break;
    const int yFromTop =
        source.topRowFirst ? static_cast<int>(line) : pixels.Height() - 1 - static_cast<int>(line);
    std::memcpy(pixels.Row(yFromTop), from, rowBytes);
  }
  return static_cast<int>(count);
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
  if (rop != SRCCOPY || width < 0 || height < 0) return FALSE;
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  DeviceContext* target = table.FindDc(destination);
  const DeviceContext* from = table.FindDc(source);
  if (target == nullptr || from == nullptr || from->kind != DcKind::kMemory) return FALSE;
  const Bitmap* bitmap = table.FindBitmap(from->selected);
  if (bitmap == nullptr) return FALSE;
  try {
    return CopyOntoDc(target, x, y, width, height, bitmap->pixels, sourceX, sourceY) ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// Outline and fill would need a pen and a brush; on a terminal the window's
// background is the terminal's own, so the rectangle leaves no trace.
BOOL WINAPI Rectangle(HDC dc, int, int, int, int) {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  return table.FindDc(dc) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  if (!IsConsoleWindow(window)) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  const platform::TerminalSize size = platform::CurrentTerminalSize();
  *rect = RECT{0, 0, size.columns * kCellWidthInPixels, size.rows * kCellHeightInPixels};
  return TRUE;
}

namespace platform {

int LiveDeviceContextCount() {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  return table.DcCount();
}

int LiveBitmapCount() {
  GdiObjectTable& table = GdiObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.Mutex());
  return table.BitmapCount();
}

}  // namespace platform
