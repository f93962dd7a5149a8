// Encodes frames held in memory and decodes JPEG bytes held in memory through
// the codec's callbacks, recording what the codec asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tqjpeg/TqJpeg.h"

namespace tqjpegtest {

struct Region {
  int32_t x, y, columns, rows, stride;
};

struct EncodeRun {
  int32_t result = -1;
  std::vector<uint8_t> jpeg;        // every byte the output callback took
  std::vector<Region> requests;     // input regions in the order asked
  int outputCallsAfterRefusal = 0;  // should stay 0
};

// The output callback's answer for a chunk: the count it claims to take.
// The default takes every chunk whole.
using OutputPolicy = std::function<int32_t(size_t alreadyTaken, int32_t length)>;

struct EncodeSettings {
  int32_t frameWidth = 0, frameHeight = 0;
  int32_t regionX = 0, regionY = 0, regionWidth = -1, regionHeight = -1;  // -1: the frame's size
  int32_t scale = 2;
  int32_t bytesPerPixel = kTqJpegBytesPerPixel;
  int32_t layout = kTqJpegLayoutBgr;
  OutputPolicy output = {};  // empty: take everything
  int32_t inputResult = 0;   // what the input callback returns
};

// frame: frameWidth x frameHeight pixels, rows of 3 * frameWidth bytes.
EncodeRun Encode(const std::vector<uint8_t>& frame, const EncodeSettings& settings);

struct DecodeRun {
  int32_t result = -1;
  int32_t width = -1, height = -1;
  std::vector<uint8_t> pixels;  // rows of 3 * width bytes
  bool sizeKnownAtFirstRegion = false;
  std::vector<Region> regions;
};

// Hands the stream over chunkBytes at a time; stops the decode at the
// region with index refuseAtRegion (-1: never) and fails the read after
// failReadAfter bytes (-1: never).
DecodeRun Decode(const std::vector<uint8_t>& jpeg, int32_t chunkBytes = 4096, int refuseAtRegion = -1,
                 int64_t failReadAfter = -1);

}  // namespace tqjpegtest
