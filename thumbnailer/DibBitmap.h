// A 24-bit device-independent bitmap (DIB section) with the pair of memory
// DCs that draw with it.
//
// The pair is either the object's own or the one process-wide pair, shared by
// every DibBitmap made without own DCs: the first such object creates it and
// the last one to go deletes it, counted atomically. Creating and deleting
// the pair on those transitions is not otherwise guarded, so bitmaps that
// share the pair are made on one thread.
#pragma once

#include <cstdint>

#include "platform/Win32.h"
#include "thumbnailer/GdiOwners.h"

class DibBitmap {
 public:
  explicit DibBitmap(bool ownDCs);
  ~DibBitmap();
  DibBitmap(const DibBitmap&) = delete;
  DibBitmap& operator=(const DibBitmap&) = delete;

  // Replaces the DIB section with a new, top-row-first one of the given size
  // and depth, made with no DC when withoutScreenDC is set and with the
  // screen DC otherwise. False when none could be made; the object then has
  // no DIB section, but remembers the requested size.
  bool CreateDib(bool withoutScreenDC, int32_t width, int32_t height, int32_t bitsPerPixel);

  // Copies pixels into the DIB section, made first at this size if there is
  // none yet (an existing one is used whatever its size). pixels holds height
  // rows of width * bitsPerPixel / 8 bytes with no padding between them, top
  // row first or bottom row first. False when there is no DIB section or no
  // memory for bringing the rows into a DIB's padded layout.
  bool SetPixels(int32_t width, int32_t height, int32_t bitsPerPixel, const void* pixels, bool topRowFirst);

  HDC Dc1() const;
  HDC Dc2() const;
  // Null when there is no DIB section.
  HBITMAP Bitmap() const { return bitmap_.Get(); }
  // The DIB section's pixel memory; it belongs to the DIB section.
  BYTE* Bits() const { return bits_; }
  const BITMAPINFO& Info() const { return info_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitsPerPixel() const { return bitsPerPixel_; }

 private:
  bool ownDCs_;
  ScopedMemoryDc ownDc1_;
  ScopedMemoryDc ownDc2_;
  ScopedDibSection bitmap_;
  BYTE* bits_ = nullptr;
  BITMAPINFO info_ = {};
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
};
