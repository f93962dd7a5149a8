// Obtains one decoded frame of a video file from the frame-capture component.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framecapture/FrameCaptureInterface.h"
#include "platform/Win32.h"

// Drives the component created by class id: registers the notification
// function, opens the source, runs, waits until about three seconds after the
// open began, stops and releases it. The first usable video sample is copied
// into the caller's frame buffer (rows of 3 x width bytes, top row first,
// blue-green-red).
//
// The notification function runs on the component's thread. The caller's
// thread writes the frame size before Run and reads the buffer only after
// Stop; the destination field is the one hand-over between the two: non-null
// while a frame is wanted, null once one was copied.
class FrameCaptureClient {
 public:
  static constexpr DWORD kWaitSliceMs = 300;
  // From just before OpenSource: the open and the wait for the frame share it.
  static constexpr DWORD kDeadlineMs = 3000;
  // A path that does not fit the open record's MAX_PATH bytes (as UTF-8,
  // with its terminator); it is never cut.
  // HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
  static constexpr HRESULT kSourcePathTooLong = static_cast<HRESULT>(0x800700CEu);

  FrameCaptureClient() = default;
  FrameCaptureClient(const FrameCaptureClient&) = delete;
  FrameCaptureClient& operator=(const FrameCaptureClient&) = delete;

  // Fills destination (at least width x height x 3 bytes) with the frame of
  // the video at path. S_OK only when a sample was copied. E_INVALIDARG for
  // a null destination; kSourcePathTooLong, before the component is
  // created, for a path that does not fit; the failure of CoCreateInstance,
  // SetCallback, OpenSource or Run; when no sample came:
  // kFrameCaptureTimedOut if the deadline passed first, else the failure
  // that ended the component's run (kFrameCaptureNoFrame if it gave none).
  // Without a sample the buffer keeps what it held. COM must be initialised
  // on the calling thread. With kCaptureFrameFitBox, width x height is the
  // box the picture's shape is fitted in; Info() then tells the frame's
  // size (rows of 3 x frameWidth bytes at destination).
  [[nodiscard]] HRESULT Capture(const char* path, BYTE* destination, int32_t width, int32_t height,
                                DWORD frameFit = kCaptureFrameExact);

  // Called by the component with a notification record. For a video sample
  // (kind 1 with a sample) copies it while a frame is awaited and returns 0;
  // for anything else returns 1 while a frame is awaited and 0 afterwards.
  static int32_t CALLBACK OnCaptureNotification(CaptureNotification* notification);

  // What GetInfo reported at the end of the last capture.
  const CaptureInfo& Info() const { return info_; }

  // True once the waiting that started at startMs has lasted longer than
  // the deadline; counts in elapsed time, so the timer's wrap-around every
  // 49.7 days does not cut a wait short.
  static bool DeadlinePassed(DWORD startMs, DWORD nowMs);

 private:
  struct ComponentReleaser {
    void operator()(IFrameCapture* component) const { component->Release(); }
  };

  [[nodiscard]] HRESULT RunCapture(const char* path, BYTE* destination, int32_t width, int32_t height,
                                   DWORD frameFit);
  // False when the deadline, counted from startMs, passed before Wait gave a
  // non-negative result.
  bool WaitForDelivery(DWORD startMs);
  [[nodiscard]] static HRESULT NoFrameResult(bool inTime, HRESULT lastRunResult);
  void CopySample(IMediaSample* sample);

  // Held from creation to the end of Capture, which always releases it.
  std::unique_ptr<IFrameCapture, ComponentReleaser> component_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 24;
  std::atomic<BYTE*> destination_{nullptr};  // the caller's buffer; not owned
  CaptureInfo info_ = {};
};
