/*
 * Copies a captured frame of packed 3-byte pixels into a new 32-bit DIB section. The caller's
 * handle is set only once all pixels are written, so a failure leaves it untouched.
 */
#include "thumbnailhandler/ThumbnailBitmap.h"

#include <cstddef>
#include <cstdint>

namespace thumbnailhandler {

HRESULT MakeThumbnailBitmap(const framecapture::FittedFrame& frame, HBITMAP* bitmap) {
  const size_t pixelCount = static_cast<size_t>(frame.width) * frame.height;
  // The copy below relies on this exact size: a 4 x 2 frame must hold 24 bytes and fills 32 in the
  // bitmap.
  if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() != pixelCount * 3) return E_INVALIDARG;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = frame.width;
  info.bmiHeader.biHeight = -frame.height;  // top row first, as the frame's rows come
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // rows need no padding; what the shell's cache keeps
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (made == nullptr) return E_OUTOFMEMORY;
  if (bits == nullptr) {
    DeleteObject(made);
    return E_OUTOFMEMORY;
  }
  auto* out = static_cast<uint8_t*>(bits);
  const uint8_t* in = frame.pixels.data();
  // Bytes keep their order, so the frame must come blue first, as BI_RGB stores it.
  for (size_t i = 0; i < pixelCount; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0xFF;
  }
  *bitmap = made;
  return S_OK;
}

}  // namespace thumbnailhandler
