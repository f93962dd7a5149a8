#include "framecapture/StreamThumbnail.h"

#include <new>
#include <utility>

#include "framecapture/FrameCapture.h"
#include "framecapture/FrameFit.h"
#include "framecapture/ShownPicture.h"
#include "framecapture/VideoSource.h"

namespace framecapture {

namespace {

HRESULT Capture(std::unique_ptr<SourceStream> stream, int longestSide, FittedFrame* frame) {
  // Declared before the source, which reads it until it is destroyed.
  SourceInterrupt interrupt;
  interrupt.Restart(FrameCapture::kCaptureBudget);
  SourceIoOwner io;
  const HRESULT opened = OpenSourceStream(std::move(stream), &interrupt, &io);
  if (FAILED(opened)) return opened;
  std::unique_ptr<VideoSource> source;
  // No name: the container is told by its bytes alone.
  const HRESULT media = VideoSource::Open(std::move(io), "", &interrupt, &source);
  if (FAILED(media)) return media;

  FrameOwner picture(av_frame_alloc());
  if (!picture) return E_OUTOFMEMORY;
  int64_t frameTime = -1;
  const HRESULT decoded = source->DecodeRepresentativeFrame(picture.get(), &frameTime);
  if (FAILED(decoded)) return decoded;
  const DisplayOrientation orientation = source->Orientation(picture.get());
  const FrameSize size = FitInBox(source->DisplayedShape(picture.get()), longestSide, longestSide);
  FittedFrame fitted;
  fitted.width = size.width;
  fitted.height = size.height;
  const HRESULT scaled =
      ScaleShownPicture(picture.get(), orientation, size.width, size.height, &fitted.pixels);
  if (FAILED(scaled)) return scaled;
  *frame = std::move(fitted);
  return S_OK;
}

}  // namespace

HRESULT CaptureFittedFrame(std::unique_ptr<SourceStream> stream, int longestSide, FittedFrame* frame) {
  if (longestSide <= 0) return E_INVALIDARG;
  // The pixels' buffers; a shell's call must not end in an exception.
  try {
    return Capture(std::move(stream), longestSide, frame);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace framecapture
