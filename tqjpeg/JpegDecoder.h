// One JPEG decode: stream bytes pulled through the input callback, 24-bit
// blue-green-red stripes pushed through the output callback (contract in
// TqJpeg.h).
#pragma once

#include <cstdint>

#include "tqjpeg/TqJpeg.h"

struct JpegDecodeRequest {
  JpegDecodeOutputFunction output;
  JpegDecodeInputFunction input;
  void* context;
  int32_t* width;  // may be null
  int32_t* height;
};

// Decodes a validated request; returns kTqJpegOk or a kTqJpeg* failure.
int32_t DecodeJpeg(const JpegDecodeRequest& request);
