// The PNG codec module libtqpng.so (loaded as "tqpng.dll"): an 8-bit RGB PNG
// encoder over libpng. The pixels come in as the caller's rows, the PNG
// stream goes out as chunks in order through a callback, so the caller
// decides where every byte lives.
//
// Encoding
//   - 8-bit RGB, no alpha, no interlace, no text or time chunks: the picture
//     and nothing else, so two encodes of one frame give the same bytes.
//   - Source pixels: 3 bytes each, blue, green, red; row r of the picture
//     starts at pixels + r * stride.
//   - zlib at a light level with the adaptive row filters: a thumbnail is
//     written once and read a few times, so time counts more than the last
//     few per cent of size.
//
// Results: 0 (kTqPngOk) only when the whole stream was delivered; any other
// value is one of the kTqPng* failures below, and nothing more is delivered
// after it. No call prints anything or ends the process.
//
// Threads: the function keeps no state between calls; any number of calls may
// run at once on different threads.
#pragma once

#include <cstdint>

#include "platform/ModuleExport.h"

#define TQPNG_CALL PLATFORM_STDCALL

inline constexpr int32_t kTqPngOk = 0;
inline constexpr int32_t kTqPngInvalidArgument = 1;  // null pointer, bad size or stride
inline constexpr int32_t kTqPngOutputRefused = 2;    // the output callback took less than given
inline constexpr int32_t kTqPngCodecError = 4;       // the library failed
inline constexpr int32_t kTqPngOutOfMemory = 5;

// Largest width or height: libpng's own default limit for either side.
inline constexpr int32_t kTqPngMaxDimension = 1000000;

// Receives the next `length` bytes of the stream. Returns how many it took;
// anything less than `length` stops the encode with kTqPngOutputRefused. The
// chunk is only valid during the call.
typedef int32_t(TQPNG_CALL* PngEncodeOutputFunction)(const uint8_t* data, int32_t length, void* context);

// Encodes width x height pixels (each side 1..kTqPngMaxDimension; stride at
// least 3 * width) into a PNG. `context` is handed back unchanged to output.
extern "C" int32_t TQPNG_CALL PngEncode(PngEncodeOutputFunction output, const uint8_t* pixels, int32_t width,
                                        int32_t height, int32_t stride, void* context);

// The export's type, for a caller that binds it at run time.
typedef decltype(&PngEncode) PngEncodeFunction;
