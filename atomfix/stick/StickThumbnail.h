// The picture the handheld shows beside a video: one frame, chosen and
// captured as the thumbnailer does it, letterboxed into 160x120 and encoded
// as a JPEG within a byte budget.
#pragma once

#include <cstdint>
#include <string>

#include "atomfix/tables/StreamProperties.h"
#include "platform/Win32.h"
#include "stillframe/JpegCodecLibrary.h"

constexpr int32_t kStickThumbnailWidth = 160;
constexpr int32_t kStickThumbnailHeight = 120;
// A 160x120 JPEG is far smaller; a larger budget needs no larger buffer,
// and no more room on the stick.
constexpr int32_t kLargestThumbnailBytes = 1 << 20;

struct PictureSize {
  int32_t width;
  int32_t height;
};

// The largest size of the picture's shape (shownWidth:shownHeight) that fits
// the box, each side at least 2 and even (the scaler's chroma takes pairs);
// the whole box when the shape is not known (a side of 0).
PictureSize FitPictureInBox(uint32_t shownWidth, uint32_t shownHeight, PictureSize box);

// Copies the picture (rows of 3 x width bytes) into the middle of the
// frame of the box, whose other pixels are black.
void PlaceInBlackFrame(const BYTE* picture, PictureSize size, PictureSize box, BYTE* frame);

// Loads the codec module once for all the thumbnails of a run. COM must be
// initialised on the calling thread for the capture.
class StickThumbnailMaker {
 public:
  explicit StickThumbnailMaker(int32_t maxBytes) : maxBytes_(maxBytes) {}

  // The JPEG of the source's frame in *jpeg; on failure the one line (no
  // "No thumbnail: " prefix) that says why there is none.
  [[nodiscard]] HRESULT Make(const char* sourcePath, const VideoStreamProperties& video, std::string* jpeg,
                             std::string* whyNone);

 private:
  JpegCodecLibrary codec_;
  int32_t maxBytes_;
};
