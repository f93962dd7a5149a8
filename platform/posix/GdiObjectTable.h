// The process-wide table behind HDC and HGDIOBJ values.
//
// Like file HANDLEs, GDI handles are serial numbers handed out once, so a
// second DeleteDC or DeleteObject of the same value fails instead of hitting
// whatever object was made since. DCs and bitmaps share one number space, so
// a DC handle is never taken for a bitmap. Callers hold Mutex() around every
// use of the table and of the objects it returns.
#pragma once

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Win32.h"
#include "platform/posix/PixelImage.h"

namespace platform {

enum class DcKind { kScreen, kWindow, kMemory };

// Pixels copied onto a window, with the place their top-left pixel went to.
struct WindowBlit {
  int x;
  int y;
  PixelImage pixels;
};

struct DeviceContext {
  DcKind kind;
  HWND window;                    // window DCs: the window GetDC was given
  HGDIOBJ selected;               // memory DCs: the bitmap selected into it
  std::vector<WindowBlit> blits;  // window DCs: what was copied onto it, in order
};

struct Bitmap {
  PixelImage pixels;
  HDC selectedInto = nullptr;  // the memory DC it is selected into, if any
};

class GdiObjectTable {
 public:
  static GdiObjectTable& Instance();

  std::mutex& Mutex() { return mutex_; }

  // The bitmap a new memory DC starts with. It has no pixels, cannot be
  // deleted and may be selected into any number of DCs.
  static HGDIOBJ StockBitmap();

  // Both throw std::bad_alloc when memory runs out.
  HDC AddDc(DeviceContext dc);
  HGDIOBJ AddBitmap(Bitmap bitmap);

  // nullptr for a value that is no live object of that kind (the stock
  // bitmap included).
  DeviceContext* FindDc(HDC dc);
  Bitmap* FindBitmap(HGDIOBJ object);

  std::optional<DeviceContext> RemoveDc(HDC dc);
  void RemoveBitmap(HGDIOBJ object);

  int DcCount() const { return static_cast<int>(dcs_.size()); }
  int BitmapCount() const { return static_cast<int>(bitmaps_.size()); }

 private:
  std::mutex mutex_;
  uintptr_t nextValue_;
  std::unordered_map<uintptr_t, DeviceContext> dcs_;
  std::unordered_map<uintptr_t, Bitmap> bitmaps_;

  GdiObjectTable();
};

}  // namespace platform
