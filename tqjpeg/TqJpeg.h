// The JPEG codec module libtqjpeg.so (loaded as "tqjpeg.dll"): a baseline
// JPEG encoder and decoder that never sees a whole buffer of the caller's.
// Pixels come in and out as regions through callbacks, the JPEG stream as
// chunks in order, so the caller decides where every byte lives.
//
// Encoding
//   - Baseline sequential JPEG, 8-bit YCbCr, chroma subsampled 4:2:0 (two by
//     two pixels share one Cb and one Cr sample), Huffman tables optimised
//     for each image. No JFIF density or comment markers beyond the default
//     JFIF header.
//   - Source pixels: 3 bytes each, blue, green, red, in the order they lie.
//   - Quantizer scale: the scale is a percentage of the standard luminance and
//     chrominance tables (ITU-T T.81 Annex K): every table entry becomes
//     (entry * scale + 50) / 100, limited to 1..255 so the stream stays
//     baseline. The scale is first clamped to 1..5000 (a scale of 0 or less
//     counts as 1). Scale 100 gives the standard tables, 50 halves them,
//     200 doubles them. A larger scale never gives a finer table entry, so
//     the file shrinks as the scale grows; where two scales give nearly the
//     same tables (neighbouring scales, or high scales on a smooth frame
//     whose blocks hold little but their average), rounding of the block
//     averages and byte stuffing can move the size by a few bytes either way.
//   - Regions: the encoder asks for the rectangle row by row in stripes of at
//     most 16 rows, top to bottom, each stripe the rectangle's full width. It
//     never asks for pixels outside the rectangle.
//   - Output: the stream goes to the output callback in chunks of at most
//     4096 bytes, in order; the last chunk ends with the end-of-image marker.
//
// Results: 0 (kTqJpegOk) only when the whole stream was delivered (encode) or
// the whole image was handed out (decode); any other value is one of the
// kTqJpeg* failures below, and nothing more is delivered after it. No call
// prints anything or ends the process; a corrupt stream or a codec error is
// a failure result.
//
// Threads: the functions keep no state between calls; any number of calls may
// run at once on different threads.
#pragma once

#include <cstdint>

#include "platform/ModuleExport.h"

#define TQJPEG_CALL PLATFORM_STDCALL

// ------------------------------------------------------------------ results
inline constexpr int32_t kTqJpegOk = 0;
inline constexpr int32_t kTqJpegInvalidArgument = 1;  // null callback, bad size, region, layout
inline constexpr int32_t kTqJpegOutputRefused = 2;    // the output callback took less than given
inline constexpr int32_t kTqJpegInputFailed = 3;      // an input callback returned non-zero
inline constexpr int32_t kTqJpegCodecError = 4;       // corrupt or unsupported stream, codec limit
inline constexpr int32_t kTqJpegOutOfMemory = 5;

// The only pixel layout: 3 bytes per pixel (argument "bytes per pixel"), in
// the order blue, green, red (argument "layout", value 65).
inline constexpr int32_t kTqJpegBytesPerPixel = 3;
inline constexpr int32_t kTqJpegLayoutBgr = 65;

// Largest width or height either direction handles.
inline constexpr int32_t kTqJpegMaxDimension = 65500;

// ------------------------------------------------------------------ encode
// Receives the next `length` bytes of the stream. Returns how many it took;
// anything less than `length` stops the encode with kTqJpegOutputRefused.
// The chunk is only valid during the call.
typedef int32_t(TQJPEG_CALL* JpegEncodeOutputFunction)(const uint8_t* data, int32_t length, void* context);

// Copies the frame pixels of the region whose top-left pixel is (x, y) in
// frame coordinates, `columns` wide and `rows` high, to `destination`, row r
// at destination + r * destinationStride, 3 bytes per pixel. The destination
// holds at least rows * destinationStride bytes. Returns 0; any other result
// stops the encode with kTqJpegInputFailed.
typedef int32_t(TQJPEG_CALL* JpegEncodeInputFunction)(uint8_t* destination, int32_t destinationStride,
                                                      int32_t x, int32_t y, int32_t columns, int32_t rows,
                                                      void* context);

// Encodes the rectangle (regionX, regionY, regionWidth, regionHeight) of a
// frameWidth x frameHeight frame into a JPEG of regionWidth x regionHeight.
//   output, input      the callbacks above; `context` is handed back unchanged
//                      as their last argument
//   frameWidth/Height  size of the whole frame, 1..kTqJpegMaxDimension
//   regionX/Y/Width/Height  the rectangle to encode; it must lie inside the
//                      frame and be at least 1 x 1
//   bytesPerPixel      kTqJpegBytesPerPixel (3)
//   layout             kTqJpegLayoutBgr (65)
//   scale              quantizer scale, see the mapping at the top
//   reserved1..3       ignored; pass 0
// Any other bytesPerPixel or layout, or a rectangle outside the frame, gives
// kTqJpegInvalidArgument before any callback is made.
extern "C" int32_t TQJPEG_CALL JpegEncode(JpegEncodeOutputFunction output, JpegEncodeInputFunction input,
                                          int32_t frameWidth, int32_t frameHeight, int32_t regionX,
                                          int32_t regionY, int32_t regionWidth, int32_t regionHeight,
                                          int32_t bytesPerPixel, int32_t layout, int32_t scale,
                                          int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                          void* context);

// ------------------------------------------------------------------ decode
// Stores up to `capacity` further bytes of the JPEG stream at `destination`.
// Returns how many it stored (1..capacity), 0 at the end of the stream, or a
// negative value for a read failure (kTqJpegInputFailed). A stream that ends
// before its end-of-image marker gives kTqJpegCodecError.
typedef int32_t(TQJPEG_CALL* JpegDecodeInputFunction)(uint8_t* destination, int32_t capacity, void* context);

// Receives decoded pixels: the region at column x, row y of the image,
// `columns` wide and `rows` high, row r at source + r * sourceStride, 3 bytes
// per pixel, blue, green, red. Regions come top to bottom, each the image's
// full width. Returns 0 to go on; any other value stops the decode with
// kTqJpegOutputRefused. The pixels are only valid during the call.
typedef int32_t(TQJPEG_CALL* JpegDecodeOutputFunction)(const uint8_t* source, int32_t sourceStride, int32_t x,
                                                       int32_t y, int32_t columns, int32_t rows,
                                                       void* context);

// Decodes a baseline or progressive JPEG (greyscale, YCbCr, any subsampling)
// to 24-bit blue-green-red pixels.
//   output, input   the callbacks above; `context` is handed back unchanged
//   width, height   may be null; otherwise they receive the image size as
//                   soon as the header is read, before the first output call,
//                   so a callback whose context points at them can size its
//                   buffer. They are left alone when the header is unreadable.
//   bytesPerPixel   kTqJpegBytesPerPixel (3)
//   layout          kTqJpegLayoutBgr (65)
extern "C" int32_t TQJPEG_CALL JpegDecode(JpegDecodeOutputFunction output, JpegDecodeInputFunction input,
                                          int32_t* width, int32_t* height, int32_t bytesPerPixel,
                                          int32_t layout, void* context);

// ------------------------------------------------------------------ versions
// Writes lines "name version", each ending in a line feed, NUL-terminated
// within capacity bytes: the module first, then the JPEG library it runs
// on, as far as that library can say at run time. kTqJpegInvalidArgument
// for a null text or too small a capacity (text then holds an empty string
// when capacity > 0); kTqJpegOutOfMemory. Modules built before this export
// lack it: callers bind it as optional.
extern "C" int32_t TQJPEG_CALL JpegCodecVersions(char* text, int32_t capacity);

// The exports' types, for a caller that binds them at run time.
typedef decltype(&JpegEncode) JpegEncodeFunction;
typedef decltype(&JpegDecode) JpegDecodeFunction;
typedef decltype(&JpegCodecVersions) JpegCodecVersionsFunction;
