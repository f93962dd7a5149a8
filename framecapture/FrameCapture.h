// The frame-capture object: IFrameCapture over a VideoSource, delivering one
// frame from a capture thread of its own (contract in FrameCaptureInterface.h).
//
// Threads: the client's methods may be called from any thread; the capture
// thread only decodes, calls the notification function and reports that it
// is done. Release of the last reference stops and joins the thread first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ComObject.h"
#include "FrameCaptureInterface.h"
#include "VideoSource.h"

namespace framecapture {

class FrameCapture final : public ComObject<IFrameCapture> {
 public:
  // Created with one reference, owned by the creator.
  FrameCapture();

  HRESULT STDMETHODCALLTYPE ReservedMethod1() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedMethod2() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetCallback(const CaptureCallback* callback) override;
  HRESULT STDMETHODCALLTYPE OpenSource(const CaptureOpenParams* params) override;
  HRESULT STDMETHODCALLTYPE Run() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Wait(DWORD timeoutInMs) override;
  HRESULT STDMETHODCALLTYPE GetInfo(CaptureInfo* info) override;

 private:
  ~FrameCapture() override;

  void CaptureThread();
  HRESULT CaptureFrame(std::vector<uint8_t>* pixels, int64_t* frameTime);
  // True when the notification function was called with the frame.
  bool Deliver(std::vector<uint8_t> pixels);
  void Finish(HRESULT result, bool delivered, int64_t frameTime);
  void StopThread();

  // Read by source_'s blocking calls, so declared (and destroyed) around it.
  std::atomic<bool> stopRequested_{false};

  // Serialises the client's calls that start, stop or replace things.
  std::mutex controlMutex_;
  std::unique_ptr<VideoSource> source_;  // used by the capture thread while it runs
  CaptureCallback callback_{};
  int width_ = 0;
  int height_ = 0;
  std::thread thread_;

  // What the capture thread and OpenSource report, guarded by stateMutex_,
  // so Wait and GetInfo never wait for a Stop that joins the thread.
  std::mutex stateMutex_;
  std::condition_variable finished_;
  bool running_ = false;
  bool delivered_ = false;
  HRESULT lastRunResult_ = S_FALSE;
  int64_t frameTimeInMicroseconds_ = -1;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int64_t durationInMicroseconds_ = -1;
};

}  // namespace framecapture
