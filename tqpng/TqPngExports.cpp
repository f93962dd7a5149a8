// The module's export: argument checks, then one encode through libpng.
//
// libpng reports an error by a long jump back to the setjmp of the call, so
// the frames between the two hold nothing with a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "platform/ModuleExport.h"
#include "tqpng/TqPng.h"

namespace {

// zlib level 3 with the adaptive filters: on a 512x288 video frame 5 ms
// against the default level 6's 8 ms, for a file about 15 % larger; level 1
// saves little more.
constexpr int kCompressionLevel = 3;

struct EncodeState {
  PngEncodeOutputFunction output;
  void* context;
  int32_t failure;  // why the jump was taken
};

EncodeState* StateOf(png_structp png) { return static_cast<EncodeState*>(png_get_io_ptr(png)); }

// Errors jump back; warnings (none matter for a picture written from
// memory) are not printed.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
  auto* failure = static_cast<int32_t*>(png_get_error_ptr(png));
  if (*failure == kTqPngOk) *failure = kTqPngCodecError;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, size_t length) {
  EncodeState* state = StateOf(png);
  // libpng writes in chunks of its buffer's size, far below 2^31.
  const auto count = static_cast<int32_t>(length);
  if (state->output(data, count, state->context) != count) {
    state->failure = kTqPngOutputRefused;
    png_error(png, "output refused");
  }
}
void OnFlush(png_structp) {}

// The rows one by one: no table of row pointers to allocate.
void WriteRows(png_structp png, png_infop info, const uint8_t* pixels, int32_t width, int32_t height,
               int32_t stride) {
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int32_t row = 0; row < height; ++row) png_write_row(png, pixels + static_cast<int64_t>(row) * stride);
  png_write_end(png, info);
}

int32_t Encode(PngEncodeOutputFunction output, const uint8_t* pixels, int32_t width, int32_t height,
               int32_t stride, void* context) {
  EncodeState state{output, context, kTqPngOk};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.failure, OnError, OnWarning);
  if (png == nullptr) return kTqPngOutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return kTqPngOutOfMemory;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return state.failure;
  }
  png_set_user_limits(png, kTqPngMaxDimension, kTqPngMaxDimension);
  png_set_write_fn(png, &state, OnWrite, OnFlush);
  WriteRows(png, info, pixels, width, height, stride);
  png_destroy_write_struct(&png, &info);
  return kTqPngOk;
}

bool IsSideInRange(int32_t side) { return side >= 1 && side <= kTqPngMaxDimension; }

}  // namespace

PLATFORM_MODULE_EXPORT int32_t TQPNG_CALL PngEncode(PngEncodeOutputFunction output, const uint8_t* pixels,
                                                    int32_t width, int32_t height, int32_t stride,
                                                    void* context) {
  if (output == nullptr || pixels == nullptr || !IsSideInRange(width) || !IsSideInRange(height) ||
      stride < int64_t{3} * width)
    return kTqPngInvalidArgument;
  return Encode(output, pixels, width, height, stride, context);
}
