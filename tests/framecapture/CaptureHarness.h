// Drives the frame-capture module as its client does: loaded from the build
// tree's bin folder, created through DllGetClassObject, with a notification
// function that records what arrives and when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framecapture/FrameCaptureInterface.h"

namespace capturetest {

// The module's DllGetClassObject, or null (with the loader's message in
// *error) when the module cannot be loaded. The module stays loaded for the
// whole test program.
DllGetClassObjectFunction ModuleEntry(std::string* error);

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
using CaptureOwner = std::unique_ptr<IFrameCapture, ComRelease>;

// A new component, or null when the module or its factory fails.
CaptureOwner CreateCapture();

CaptureOpenParams OpenParams(const std::string& path, int width, int height);

// Records notifications. Every field is read under the lock by the getters.
class NotificationRecorder {
 public:
  CaptureCallback Callback();

  int Count() const;
  // The first video sample's bytes and the sample methods' answers.
  std::vector<uint8_t> FirstSample() const;
  bool SampleMethodsAsDocumented() const;
  std::chrono::steady_clock::time_point LastReturn() const;
  // Makes every notification take this long before it returns.
  void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }

 private:
  static int32_t CALLBACK Notify(CaptureNotification* notification);
  void Record(const CaptureNotification& notification);

  mutable std::mutex mutex_;
  int count_ = 0;
  std::vector<uint8_t> first_;
  bool sampleMethodsOk_ = true;
  std::chrono::steady_clock::time_point lastReturn_{};
  std::chrono::milliseconds delay_{0};
};

// A new component with the recorder's callback registered and path opened
// for frames of width x height; null when a step fails (*openResult, when
// given, gets OpenSource's result).
CaptureOwner OpenCapture(const std::string& path, int width, int height, NotificationRecorder* recorder,
                         HRESULT* openResult = nullptr);

struct CaptureResult {
  HRESULT open = E_FAIL;
  HRESULT run = E_FAIL;
  HRESULT wait = E_FAIL;
  std::vector<uint8_t> frame;
  CaptureInfo info{};
};

// SetCallback, OpenSource, Run, Wait(5000), Stop, GetInfo: one capture.
CaptureResult CaptureOnce(const std::string& path, int width, int height);

// What ffmpeg itself decodes at timeInSeconds, scaled to width x height, as
// 24-bit blue-green-red rows; empty when ffmpeg fails.
std::vector<uint8_t> FfmpegFrame(const std::string& path, double timeInSeconds, int width, int height);

}  // namespace capturetest
