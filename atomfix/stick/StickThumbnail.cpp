/*
 * Turns one frame of a video into a small JPEG with black bars. The frame is captured already
 * scaled to the size that keeps its shape inside the box, copied into the middle of a black
 * picture, and encoded within the byte budget. Pixels take three bytes in rows without padding
 * throughout, so the buffers, the copying and the encoder's bit depth all depend on the same
 * constant.
 */
#include "atomfix/stick/StickThumbnail.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/ResultCodes.h"
#include "stillframe/FrameCaptureClient.h"

namespace {

constexpr int32_t kBytesPerPixel = 3;
constexpr int32_t kFirstQuantizerScale = 2;  // the thumbnailer's default

// Rounds down to even, 91 to 90, and lifts 0 and 1 to 2, so that a very flat or narrow picture
// still has a size.
int32_t EvenAtLeastTwo(int64_t side) {
  const int64_t even = side & ~int64_t{1};
  return static_cast<int32_t>(even < 2 ? 2 : even);
}

}  // namespace

PictureSize FitPictureInBox(uint32_t shownWidth, uint32_t shownHeight, PictureSize box) {
  // Guards the divisions below as well.
  if (shownWidth == 0 || shownHeight == 0) return box;
  // Wider than the box's shape: full width, bars above and below.
  if (uint64_t{shownWidth} * static_cast<uint64_t>(box.height) >=
      uint64_t{shownHeight} * static_cast<uint64_t>(box.width)) {
    // Adding half the divisor rounds to nearest: 480x272 in 160x120 gives (43520 + 240) / 480 =
    // 91, made even as 90.
    const int64_t height = (int64_t{box.width} * shownHeight + shownWidth / 2) / shownWidth;
    return {box.width, std::min(box.height, EvenAtLeastTwo(height))};
  }
  // The upright case: 240x320 gives (28800 + 160) / 320 = 90, so 90x120 with bars left and right.
  const int64_t width = (int64_t{box.height} * shownWidth + shownHeight / 2) / shownHeight;
  return {std::min(box.width, EvenAtLeastTwo(width)), box.height};
}

void PlaceInBlackFrame(const BYTE* picture, PictureSize size, PictureSize box, BYTE* frame) {
  const size_t boxRow = static_cast<size_t>(box.width) * kBytesPerPixel;
  std::memset(frame, 0, boxRow * static_cast<size_t>(box.height));
  // The picture must not be larger than the box, or these offsets turn negative and the copy
  // leaves the frame. A 160x90 picture in 160x120 gets left 0 and top 15, filling rows 15 to 104.
  const int32_t left = (box.width - size.width) / 2;
  const int32_t top = (box.height - size.height) / 2;
  const size_t pictureRow = static_cast<size_t>(size.width) * kBytesPerPixel;
  for (int32_t row = 0; row < size.height; ++row) {
    std::memcpy(frame + static_cast<size_t>(top + row) * boxRow + static_cast<size_t>(left) * kBytesPerPixel,
                picture + static_cast<size_t>(row) * pictureRow, pictureRow);
  }
}

HRESULT StickThumbnailMaker::Make(const char* sourcePath, const VideoStreamProperties& video,
                                  std::string* jpeg, std::string* whyNone) {
  const PictureSize box{kStickThumbnailWidth, kStickThumbnailHeight};
  // This and the codec check come before the capture, so that no video is opened for a thumbnail
  // that cannot be made.
  if (maxBytes_ <= 0) {
    *whyNone = "maxsize must be 1 or more, not " + std::to_string(maxBytes_);
    return kThumbnailerInvalidArgument;
  }
  if (codec_.Module() == nullptr) {
    *whyNone = std::string("the codec module ") + JpegCodecLibrary::kCodecFileName + " was not loaded";
    return kThumbnailerNoJpeg;
  }
  const PictureSize size = FitPictureInBox(video.width, video.height, box);
  std::vector<BYTE> picture(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) *
                            kBytesPerPixel);
  FrameCaptureClient client;
  const HRESULT captured = client.Capture(sourcePath, picture.data(), size.width, size.height);
  if (FAILED(captured)) {
    *whyNone = "no frame could be captured (" + FormatResultCode(captured) + ")";
    return kThumbnailerCaptureFailed;
  }
  std::vector<BYTE> frame(static_cast<size_t>(box.width) * static_cast<size_t>(box.height) * kBytesPerPixel);
  PlaceInBlackFrame(picture.data(), size, box, frame.data());
  // A budget above the constant is cut to it, and the buffer is as large as the limit given to the
  // encoder.
  const int32_t capacity = std::min(maxBytes_, kLargestThumbnailBytes);
  std::vector<BYTE> output(static_cast<size_t>(capacity));
  const int32_t bytes = codec_.EncodeToSize(frame.data(), output.data(), box.width, box.height,
                                            kBytesPerPixel * 8, capacity, kFirstQuantizerScale);
  if (bytes <= 0) {
    *whyNone = "no JPEG of at most " + std::to_string(maxBytes_) + " bytes could be made";
    return kThumbnailerNoJpeg;
  }
  // Only the bytes produced are taken, not the whole buffer. The failing paths return earlier and
  // leave *jpeg as it was.
  jpeg->assign(reinterpret_cast<const char*>(output.data()), static_cast<size_t>(bytes));
  return S_OK;
}
