// How much of a source the component takes on: a thumbnailer of strangers'
// files must end within its time and memory whatever a small file declares.
#pragma once

#include <cstdint>

namespace framecapture {

// The largest picture decoded, in pixels, whatever its shape (8192 x 8192:
// 8K video, photos of up to 67 megapixels). The decoders refuse larger ones before they
// allocate a frame, in the probe too; a stream that states a larger size is
// refused before it is decoded.
inline constexpr int64_t kMaxPixels = int64_t{8192} * 8192;
// The largest single allocation FFmpeg may make, the last line of defence:
// a 16-bit RGB frame of kMaxPixels is larger and is refused.
inline constexpr uint64_t kMaxAllocationBytes = uint64_t{256} << 20;
// Samples an MP4 or QuickTime file's tables may declare in all, about 25
// hours at 60 frames and 48 kHz sound; FFmpeg keeps some 30 bytes of index
// for each one.
inline constexpr uint64_t kMaxSamples = uint64_t{8} << 20;
// Streams a container may create. Only the first video stream is probed
// and decoded; the others are discarded.
inline constexpr int kMaxStreams = 64;

// Whether a picture of width x height is within kMaxPixels.
inline bool IsWithinPixelLimit(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && (width == 0 || height <= kMaxPixels / width);
}

}  // namespace framecapture
