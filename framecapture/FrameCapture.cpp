#include "FrameCapture.h"

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "ComIds.h"
#include "FrameScaler.h"
#include "MediaSample.h"

namespace framecapture {

namespace {

constexpr DWORD kWaitForever = 0xFFFFFFFF;

bool IsSubtypeAccepted(const CaptureOpenParams& params) {
  return params.videoSubtype == kSubtypeRgb24 &&
         (params.audioSubtype == kSubtypePcm || params.audioSubtype == kGuidNull);
}

// The delivered frame's length must fit the sample's 32-bit length.
bool IsSizeAccepted(const CaptureOpenParams& params) {
  return params.width > 0 && params.height > 0 &&
         static_cast<int64_t>(params.width) * params.height * 3 <= INT32_MAX;
}

}  // namespace

FrameCapture::FrameCapture() : ComObject(IID_IFrameCapture) {}

FrameCapture::~FrameCapture() { StopThread(); }

HRESULT STDMETHODCALLTYPE FrameCapture::SetCallback(const CaptureCallback* callback) {
  if (callback == nullptr) return E_POINTER;
  std::lock_guard control(controlMutex_);
  if (thread_.joinable()) {
    std::lock_guard state(stateMutex_);
    if (running_) return E_UNEXPECTED;
  }
  callback_ = *callback;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameCapture::OpenSource(const CaptureOpenParams* params) {
  if (params == nullptr) return E_POINTER;
  if (!IsSubtypeAccepted(*params) || !IsSizeAccepted(*params) ||
      memchr(params->path, '\0', sizeof(params->path)) == nullptr)
    return E_INVALIDARG;
  std::lock_guard control(controlMutex_);
  {
    std::lock_guard state(stateMutex_);
    if (running_) return E_UNEXPECTED;
  }
  if (thread_.joinable()) thread_.join();
  source_.reset();
  const HRESULT opened = VideoSource::Open(params->path, &stopRequested_, &source_);
  width_ = params->width;
  height_ = params->height;
  std::lock_guard state(stateMutex_);
  delivered_ = false;
  lastRunResult_ = S_FALSE;
  frameTimeInMicroseconds_ = -1;
  sourceWidth_ = source_ ? source_->SourceWidth() : 0;
  sourceHeight_ = source_ ? source_->SourceHeight() : 0;
  durationInMicroseconds_ = source_ ? source_->DurationInMicroseconds() : -1;
  return opened;
}

HRESULT STDMETHODCALLTYPE FrameCapture::Run() {
  std::lock_guard control(controlMutex_);
  if (!source_) return E_UNEXPECTED;
  {
    std::lock_guard state(stateMutex_);
    if (running_) return S_FALSE;
  }
  if (thread_.joinable()) thread_.join();
  stopRequested_ = false;
  {
    std::lock_guard state(stateMutex_);
    running_ = true;
    delivered_ = false;
    frameTimeInMicroseconds_ = -1;
  }
  try {
    thread_ = std::thread(&FrameCapture::CaptureThread, this);
  } catch (const std::system_error&) {
    std::lock_guard state(stateMutex_);
    running_ = false;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameCapture::Stop() {
  std::lock_guard control(controlMutex_);
  const bool wasRunning = thread_.joinable();
  StopThread();
  return wasRunning ? S_OK : S_FALSE;
}

void FrameCapture::StopThread() {
  if (!thread_.joinable()) return;
  stopRequested_ = true;
  thread_.join();
  // The flag also interrupts the source's reads: a later OpenSource must not
  // see it still set.
  stopRequested_ = false;
}

HRESULT STDMETHODCALLTYPE FrameCapture::Wait(DWORD timeoutInMs) {
  std::unique_lock state(stateMutex_);
  const auto done = [this] { return !running_; };
  if (timeoutInMs == kWaitForever)
    finished_.wait(state, done);
  else if (!finished_.wait_for(state, std::chrono::milliseconds(timeoutInMs), done))
    return kFrameCaptureWaitPending;
  return delivered_ ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FrameCapture::GetInfo(CaptureInfo* info) {
  if (info == nullptr) return E_POINTER;
  if (info->size != sizeof(CaptureInfo)) return E_INVALIDARG;
  std::lock_guard state(stateMutex_);
  memset(reinterpret_cast<BYTE*>(info) + sizeof(info->size), 0,
         sizeof(CaptureInfo) - sizeof(info->size));
  info->lastRunResult = lastRunResult_;
  info->sourceWidth = sourceWidth_;
  info->sourceHeight = sourceHeight_;
  info->samplesDelivered = delivered_ ? 1 : 0;
  info->durationInMicroseconds = durationInMicroseconds_;
  info->frameTimeInMicroseconds = frameTimeInMicroseconds_;
  return S_OK;
}

// Runs without controlMutex_: the client's Stop holds it while joining.
// source_, callback_, width_ and height_ are not changed while running_.
void FrameCapture::CaptureThread() {
  bool delivered = false;
  int64_t frameTime = -1;
  HRESULT result;
  try {
    std::vector<uint8_t> pixels;
    result = CaptureFrame(&pixels, &frameTime);
    if (SUCCEEDED(result) && stopRequested_) result = kAbort;
    if (SUCCEEDED(result)) delivered = Deliver(std::move(pixels));
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  }
  Finish(result, delivered, frameTime);
}

HRESULT FrameCapture::CaptureFrame(std::vector<uint8_t>* pixels, int64_t* frameTime) {
  FrameOwner picture(av_frame_alloc());
  if (!picture) return E_OUTOFMEMORY;
  const HRESULT decoded = source_->DecodeRepresentativeFrame(picture.get(), frameTime);
  if (FAILED(decoded)) return decoded;
  return ScaleToBgr(picture.get(), width_, height_, pixels);
}

bool FrameCapture::Deliver(std::vector<uint8_t> pixels) {
  if (callback_.function == nullptr) return false;
  MediaSample* sample = new MediaSample(std::move(pixels));
  CaptureNotification notification{};
  notification.context = callback_.context;
  notification.kind = kCaptureNotifyVideoSample;
  notification.hasSample = 1;
  notification.sample = sample;
  callback_.function(&notification);
  sample->Release();
  return true;
}

void FrameCapture::Finish(HRESULT result, bool delivered, int64_t frameTime) {
  {
    std::lock_guard state(stateMutex_);
    running_ = false;
    delivered_ = delivered;
    lastRunResult_ = result;
    frameTimeInMicroseconds_ = delivered ? frameTime : -1;
  }
  finished_.notify_all();
}

}  // namespace framecapture
