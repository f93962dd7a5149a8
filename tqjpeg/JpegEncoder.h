// One JPEG encode: pixels pulled through the input callback in stripes, the
// stream pushed through the output callback in chunks (contract in TqJpeg.h).
#pragma once

#include <cstdint>

#include "tqjpeg/TqJpeg.h"

struct JpegEncodeRequest {
  JpegEncodeOutputFunction output;
  JpegEncodeInputFunction input;
  void* context;
  int32_t regionX;  // frame coordinates of the rectangle's top-left pixel
  int32_t regionY;
  int32_t width;  // the rectangle's size, which is the image's size
  int32_t height;
  int32_t scale;  // already clamped to kJpegMinScale..kJpegMaxScale
};

inline constexpr int32_t kJpegMinScale = 1;
inline constexpr int32_t kJpegMaxScale = 5000;

// Encodes a validated request; returns kTqJpegOk or a kTqJpeg* failure.
int32_t EncodeJpeg(const JpegEncodeRequest& request);
