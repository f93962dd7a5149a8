// The frame-capture object: IFrameCapture over a VideoSource, delivering one
// frame from a capture thread of its own (contract in FrameCaptureInterface.h).
//
// Threads: the client's methods may be called from any thread. The capture
// thread shares only a CaptureSession with the object, never the object
// itself, so that Stop and the last Release never wait for a thread that a
// read keeps blocked: they stop it, close the delivery gate (waiting for a
// notification under way, never for a read), give the thread a moment to end
// and otherwise leave it to end by itself, with the session it owns a share of.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framecapture/ComObject.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/ServerLifetime.h"
#include "framecapture/SourceInterrupt.h"
#include "framecapture/VideoSource.h"

namespace framecapture {

// One opened source and what its runs report.
struct CaptureSession {
  // Declared before the source, which reads it until it is destroyed.
  SourceInterrupt interrupt;
  std::unique_ptr<VideoSource> source;  // null when the open failed
  int sourceWidth = 0;
  int sourceHeight = 0;
  FrameSize displayed;
  int64_t durationInMicroseconds = -1;

  // The delivery gate: the notification function is called only under it,
  // and never once it is closed.
  std::mutex deliveryMutex;
  bool deliveryClosed = false;

  // What the capture thread reports.
  std::mutex stateMutex;
  std::condition_variable finished;
  bool running = false;
  bool stopped = false;  // Stop came: nothing more will be delivered
  bool delivered = false;
  HRESULT lastRunResult = S_FALSE;
  int64_t frameTimeInMicroseconds = -1;
  FrameSize frameSize;  // of the delivered frame

  // Set under the object's control mutex.
  bool runBefore = false;  // the next run gets a budget of its own
  bool abandoned = false;  // a thread that did not end in time still uses the source

  // A thread left running keeps the module loaded through its session.
  ServerReference server;
};

class FrameCapture final : public ComObject<IFrameCapture, IComponentVersions> {
 public:
  // The time a capture has: opening the source and the first run together,
  // or a later run of the same source.
  static constexpr std::chrono::milliseconds kCaptureBudget{3000};
  // How long Stop waits for the stopped thread to end before leaving it.
  static constexpr std::chrono::milliseconds kStopGrace{250};

  // Created with one reference, owned by the creator. Throws std::bad_alloc.
  FrameCapture();

  HRESULT STDMETHODCALLTYPE ReservedMethod1() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedMethod2() override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT STDMETHODCALLTYPE SetCallback(const CaptureCallback* callback) override;
  [[nodiscard]] HRESULT STDMETHODCALLTYPE OpenSource(const CaptureOpenParams* params) override;
  [[nodiscard]] HRESULT STDMETHODCALLTYPE Run() override;
  [[nodiscard]] HRESULT STDMETHODCALLTYPE Stop() override;
  [[nodiscard]] HRESULT STDMETHODCALLTYPE Wait(DWORD timeoutInMs) override;
  [[nodiscard]] HRESULT STDMETHODCALLTYPE GetInfo(CaptureInfo* info) override;

  [[nodiscard]] HRESULT STDMETHODCALLTYPE GetVersions(CHAR* text, DWORD capacity) override;

 private:
  ~FrameCapture() override;

  std::shared_ptr<CaptureSession> CurrentSession();
  void ReplaceSession(std::shared_ptr<CaptureSession> session);
  bool IsRunning();
  // False when no thread was attached.
  bool StopThread();

  // The capture thread's work; it touches nothing but its arguments.
  static void CaptureThread(std::shared_ptr<CaptureSession> session, CaptureCallback callback,
                            FrameSize requested, DWORD frameFit);
  // *size: the frame's size, requested or fitted in it as frameFit says.
  [[nodiscard]] static HRESULT CaptureFrame(CaptureSession& session, FrameSize requested, DWORD frameFit,
                                            std::vector<uint8_t>* pixels, int64_t* frameTime,
                                            FrameSize* size);
  // True when the notification function was called with the frame.
  static bool Deliver(CaptureSession& session, const CaptureCallback& callback, std::vector<uint8_t> pixels);
  static void Finish(CaptureSession& session, HRESULT result, bool delivered, int64_t frameTime,
                     FrameSize size);

  // Serialises the client's calls that start, stop or replace things.
  std::mutex controlMutex_;
  // Never null. Replaced under controlMutex_ and sessionMutex_; Wait and
  // GetInfo take it under sessionMutex_ alone, so they never wait for a Stop.
  std::mutex sessionMutex_;
  std::shared_ptr<CaptureSession> session_;
  CaptureCallback callback_{};
  FrameSize requested_;
  DWORD frameFit_ = kCaptureFrameExact;
  std::thread thread_;  // the current run's thread, while attached
};

}  // namespace framecapture
