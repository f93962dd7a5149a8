// The thumbnail handler's object: the shell initialises it with the file's
// stream (IInitializeWithStream) and asks it for a bitmap of a given
// longest side (IThumbnailProvider). It reads nothing but that stream, so it
// runs as well in the shell's isolated host process, where the file's name
// and folder are out of reach.
//
// Threads: registered apartment-threaded; the shell calls it on the thread
// that created it. The stream is read on the calling thread, within the
// frame capture's time budget (FrameCapture::kCaptureBudget); a read of the
// shell's stream that itself never returns is beyond any budget.
#pragma once

#include <propsys.h>
#include <thumbcache.h>

#include <atomic>
#include <mutex>

#include "framecapture/ServerLifetime.h"

namespace thumbnailhandler {

class VideoThumbnailProvider final : public IInitializeWithStream, public IThumbnailProvider {
 public:
  // The largest longest side asked for that is made: the shell asks at most
  // 2560 (its largest cache); more is refused before any memory is taken.
  static constexpr UINT kLargestSide = 4096;

  // Created with one reference, owned by the creator.
  VideoThumbnailProvider() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Keeps a reference to stream; only once (ERROR_ALREADY_INITIALIZED after).
  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD mode) override;
  // *bitmap: a new bitmap, the caller's to delete, whose longer side is cx
  // and whose shape is the video's as shown; *alpha: WTSAT_RGB. E_POINTER,
  // E_INVALIDARG for cx 0 or above kLargestSide, E_UNEXPECTED before
  // Initialize, else the frame capture's failure (the source is not media,
  // has no video or no frame, time ran out: FrameCaptureInterface.h).
  HRESULT STDMETHODCALLTYPE GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;

 private:
  ~VideoThumbnailProvider();

  std::atomic<ULONG> references_{1};
  std::mutex streamMutex_;
  IStream* stream_ = nullptr;  // a reference of its own once initialised
  framecapture::ServerReference server_;
};

}  // namespace thumbnailhandler
