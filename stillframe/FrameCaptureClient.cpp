#include "stillframe/FrameCaptureClient.h"

#include <algorithm>
#include <cstring>

#include "common/ResultCodes.h"
#include "platform/PathForms.h"

namespace {

constexpr int32_t kFrameBitsPerPixel = 24;

// The component reads the path as UTF-8 from a field of MAX_PATH bytes.
// False when the path does not fit the record.
bool OpenParamsFor(const char* path, int32_t width, int32_t height, DWORD frameFit,
                   CaptureOpenParams* params) {
  memset(params, 0, sizeof *params);
  if (!platform::CopyPathAsUtf8(path, params->path)) return false;
  params->videoSubtype = MEDIASUBTYPE_RGB24;
  params->width = width;
  params->height = height;
  params->audioSubtype = MEDIASUBTYPE_PCM;
  params->frameFit = frameFit;
  return true;
}

}  // namespace

HRESULT FrameCaptureClient::Capture(const char* path, BYTE* destination, int32_t width, int32_t height,
                                    DWORD frameFit) {
  HRESULT result = E_INVALIDARG;
  if (destination != nullptr) result = RunCapture(path, destination, width, height, frameFit);
  component_.reset();
  return result;
}

HRESULT FrameCaptureClient::RunCapture(const char* path, BYTE* destination, int32_t width, int32_t height,
                                       DWORD frameFit) {
  destination_.store(nullptr);
  CaptureOpenParams params;
  if (!OpenParamsFor(path, width, height, frameFit, &params)) return kSourcePathTooLong;
  if (!component_) {
    IFrameCapture* created = nullptr;
    const HRESULT made = CoCreateInstance(CLSID_FrameCapture, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IFrameCapture, reinterpret_cast<LPVOID*>(&created));
    if (FAILED(made)) return made;
    component_.reset(created);
  }

  memset(&info_, 0, sizeof info_);
  info_.size = sizeof info_;
  CaptureCallback callback;
  memset(&callback, 0, sizeof callback);
  callback.function = &FrameCaptureClient::OnCaptureNotification;
  callback.context = this;
  RETURN_IF_FAILED(component_->SetCallback(&callback));
  // The capture's time includes the open: a source that is slow to open
  // leaves less time for the frame, never more time in all.
  const DWORD startMs = timeGetTime();
  RETURN_IF_FAILED(component_->OpenSource(&params));

  width_ = width;
  height_ = height;
  bitsPerPixel_ = kFrameBitsPerPixel;
  destination_.store(destination);  // from here on a frame is awaited

  const HRESULT ran = component_->Run();
  if (FAILED(ran)) {
    (void)component_->Stop();  // ends whatever Run may have started; Run's failure is the result
    destination_.store(nullptr);
    return ran;
  }
  const bool inTime = WaitForDelivery(startMs);
  (void)component_->Stop();  // its result says only whether a thread ran
  info_.size = sizeof info_;
  (void)component_->GetInfo(&info_);  // the record is informative only
  // After Stop nothing more is delivered: a frame that has not arrived by
  // now never will, and the buffer holds no picture.
  if (destination_.exchange(nullptr) == nullptr) return S_OK;
  return NoFrameResult(inTime, info_.lastRunResult);
}

HRESULT FrameCaptureClient::NoFrameResult(bool inTime, HRESULT lastRunResult) {
  if (!inTime) return kFrameCaptureTimedOut;
  return FAILED(lastRunResult) ? lastRunResult : kFrameCaptureNoFrame;
}

bool FrameCaptureClient::WaitForDelivery(DWORD startMs) {
  HRESULT waited = component_->Wait(kWaitSliceMs);
  while (FAILED(waited)) {
    if (DeadlinePassed(startMs, timeGetTime())) return false;
    waited = component_->Wait(kWaitSliceMs);
  }
  return true;
}

bool FrameCaptureClient::DeadlinePassed(DWORD startMs, DWORD nowMs) {
  return static_cast<DWORD>(nowMs - startMs) > kDeadlineMs;
}

int32_t CALLBACK FrameCaptureClient::OnCaptureNotification(CaptureNotification* notification) {
  if (notification == nullptr) return 0;
  auto* client = static_cast<FrameCaptureClient*>(notification->context);
  if (notification->kind != kCaptureNotifyVideoSample || notification->hasSample == 0) {
    return client->destination_.load() != nullptr ? 1 : 0;
  }
  client->CopySample(notification->sample);
  return 0;
}

void FrameCaptureClient::CopySample(IMediaSample* sample) {
  const LONG length = sample->GetActualDataLength();
  BYTE* destination = destination_.load();
  if (destination == nullptr) return;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || length <= 0) return;
  const int64_t frameBytes = int64_t{width_} * height_ * bitsPerPixel_ / 8;
  memcpy(destination, data, static_cast<size_t>(std::min<int64_t>(frameBytes, length)));
  destination_.store(nullptr);  // no later sample is copied
}
