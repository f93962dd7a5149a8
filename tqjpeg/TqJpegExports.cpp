// The module's exports: argument checks, then one encode or decode, or the
// versions.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/ModuleExport.h"
#include "tqjpeg/JpegDecoder.h"
#include "tqjpeg/JpegEncoder.h"
#include "tqjpeg/JpegVersions.h"
#include "tqjpeg/TqJpeg.h"

namespace {

bool IsSizeInRange(int32_t size) { return size >= 1 && size <= kTqJpegMaxDimension; }

bool IsSupportedLayout(int32_t bytesPerPixel, int32_t layout) {
  return bytesPerPixel == kTqJpegBytesPerPixel && layout == kTqJpegLayoutBgr;
}

// 64-bit sums: x + width cannot wrap for any pair of int32 values.
bool IsInside(int32_t start, int32_t count, int32_t limit) {
  // The sign of count is not tested here, so callers must run IsSizeInRange on it first. With
  // limit 640 and start 600, a count of 40 reaches 640 and passes, 41 fails.
  return start >= 0 && static_cast<int64_t>(start) + count <= limit;
}

// An out-of-range scale is pulled to the nearer bound instead of refused, unlike the other
// arguments.
int32_t ClampScale(int32_t scale) {
  if (scale < kJpegMinScale) return kJpegMinScale;
  return scale > kJpegMaxScale ? kJpegMaxScale : scale;
}

}  // namespace

PLATFORM_MODULE_EXPORT int32_t TQJPEG_CALL JpegEncode(JpegEncodeOutputFunction output,
                                                      JpegEncodeInputFunction input, int32_t frameWidth,
                                                      int32_t frameHeight, int32_t regionX, int32_t regionY,
                                                      int32_t regionWidth, int32_t regionHeight,
                                                      int32_t bytesPerPixel, int32_t layout, int32_t scale,
                                                      int32_t, int32_t, int32_t, void* context) {
  // Evaluation stops at the first failure, so IsInside only sees sizes already known to be at
  // least 1.
  if (output == nullptr || input == nullptr || !IsSupportedLayout(bytesPerPixel, layout) ||
      !IsSizeInRange(frameWidth) || !IsSizeInRange(frameHeight) || !IsSizeInRange(regionWidth) ||
      !IsSizeInRange(regionHeight) || !IsInside(regionX, regionWidth, frameWidth) ||
      !IsInside(regionY, regionHeight, frameHeight))
    return kTqJpegInvalidArgument;
  // The values are matched by position: swapping two of the neighbouring int32_t region values
  // would still compile.
  return EncodeJpeg({output, input, context, regionX, regionY, regionWidth, regionHeight, ClampScale(scale)});
}

PLATFORM_MODULE_EXPORT int32_t TQJPEG_CALL JpegDecode(JpegDecodeOutputFunction output,
                                                      JpegDecodeInputFunction input, int32_t* width,
                                                      int32_t* height, int32_t bytesPerPixel, int32_t layout,
                                                      void* context) {
  // width and height go on unchecked because the caller may pass null for either.
  if (output == nullptr || input == nullptr || !IsSupportedLayout(bytesPerPixel, layout))
    return kTqJpegInvalidArgument;
  return DecodeJpeg({output, input, context, width, height});
}

PLATFORM_MODULE_EXPORT int32_t TQJPEG_CALL JpegCodecVersions(char* text, int32_t capacity) {
  // Rejecting zero and negative capacities first keeps the write to text[0] within the buffer and
  // stops the size_t cast below from turning a negative into a huge size.
  if (text == nullptr || capacity <= 0) return kTqJpegInvalidArgument;
  std::string versions;
  // No C++ exception may leave through the C interface, so a failed allocation becomes a result
  // code; text is left untouched in that case.
  try {
    versions = JpegVersionsText();
  } catch (const std::bad_alloc&) {
    return kTqJpegOutOfMemory;
  }
  // Equality fails too, since the terminator needs a byte: 80 characters need a capacity of 81.
  if (versions.size() >= static_cast<size_t>(capacity)) {
    text[0] = '\0';
    return kTqJpegInvalidArgument;
  }
  std::memcpy(text, versions.c_str(), versions.size() + 1);
  return kTqJpegOk;
}
