#include "framecapture/FrameCapture.h"

#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "framecapture/ComIds.h"
#include "framecapture/DisplayOrientation.h"
#include "framecapture/LibraryVersions.h"
#include "framecapture/MediaSample.h"
#include "framecapture/ShownPicture.h"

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

std::shared_ptr<CaptureSession> NewSession() {
  try {
    return std::make_shared<CaptureSession>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

FrameCapture::FrameCapture()
    : ComObject(IID_IFrameCapture, IID_IComponentVersions), session_(std::make_shared<CaptureSession>()) {}

FrameCapture::~FrameCapture() { (void)StopThread(); }  // a last Release may come while running

// Wait and GetInfo do not hold controlMutex_, so OpenSource may replace the session while they use
// it; the share returned here keeps theirs alive.
std::shared_ptr<CaptureSession> FrameCapture::CurrentSession() {
  std::lock_guard guard(sessionMutex_);
  return session_;
}

void FrameCapture::ReplaceSession(std::shared_ptr<CaptureSession> session) {
  std::lock_guard guard(sessionMutex_);
  session_ = std::move(session);
}

// Reads session_ without sessionMutex_, so the caller must hold controlMutex_: the session is
// replaced only under that lock.
bool FrameCapture::IsRunning() {
  std::lock_guard state(session_->stateMutex);
  return session_->running && !session_->stopped;
}

HRESULT STDMETHODCALLTYPE FrameCapture::SetCallback(const CaptureCallback* callback) {
  if (callback == nullptr) return E_POINTER;
  std::lock_guard control(controlMutex_);
  if (IsRunning()) return E_UNEXPECTED;
  callback_ = *callback;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameCapture::OpenSource(const CaptureOpenParams* params) {
  if (params == nullptr) return E_POINTER;
  if (!IsSubtypeAccepted(*params) || !IsSizeAccepted(*params) ||
      (params->frameFit != kCaptureFrameExact && params->frameFit != kCaptureFrameFitBox) ||
      memchr(params->path, '\0', sizeof(params->path)) == nullptr)
    return E_INVALIDARG;
  std::lock_guard control(controlMutex_);
  if (IsRunning()) return E_UNEXPECTED;
  (void)StopThread();  // a run that ended on its own: its thread is joined
  std::shared_ptr<CaptureSession> session = NewSession();
  if (!session) return E_OUTOFMEMORY;
  session->interrupt.Restart(kCaptureBudget);
  const HRESULT opened = VideoSource::Open(params->path, &session->interrupt, &session->source);
  if (session->source) {
    session->sourceWidth = session->source->SourceWidth();
    session->sourceHeight = session->source->SourceHeight();
    session->displayed = session->source->DisplayedShape(nullptr);
    session->durationInMicroseconds = session->source->DurationInMicroseconds();
  }
  ReplaceSession(std::move(session));
  requested_ = {params->width, params->height};
  frameFit_ = params->frameFit;
  return opened;
}

HRESULT STDMETHODCALLTYPE FrameCapture::Run() {
  std::lock_guard control(controlMutex_);
  if (!session_->source || session_->abandoned) return E_UNEXPECTED;
  if (IsRunning()) return S_FALSE;
  (void)StopThread();  // the previous run has ended: its thread is joined at once
  CaptureSession& session = *session_;
  if (session.runBefore) session.interrupt.Restart(kCaptureBudget);
  session.runBefore = true;
  {
    std::lock_guard gate(session.deliveryMutex);
    session.deliveryClosed = false;
  }
  {
    std::lock_guard state(session.stateMutex);
    session.running = true;
    session.stopped = false;
    session.delivered = false;
    session.frameTimeInMicroseconds = -1;
    session.frameSize = {};
  }
  try {
    thread_ = std::thread(&FrameCapture::CaptureThread, session_, callback_, requested_, frameFit_);
  } catch (const std::system_error&) {
    std::lock_guard state(session.stateMutex);
    session.running = false;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameCapture::Stop() {
  std::lock_guard control(controlMutex_);
  return StopThread() ? S_OK : S_FALSE;
}

// Returns false when there is no thread to end. The interrupt is requested first so that decoding
// can break off while the gate is being closed. The caller keeps control calls out, except in the
// destructor.
bool FrameCapture::StopThread() {
  if (!thread_.joinable()) return false;
  CaptureSession& session = *session_;
  session.interrupt.RequestStop();
  {
    // Waits for a notification under way; after this none is made.
    std::lock_guard gate(session.deliveryMutex);
    session.deliveryClosed = true;
  }
  bool ended;
  {
    std::unique_lock state(session.stateMutex);
    session.stopped = true;
    // The wait releases stateMutex, which Finish needs to clear running. For a run that has
    // already ended the condition holds at once.
    ended = session.finished.wait_for(state, kStopGrace, [&] { return !session.running; });
  }
  session.finished.notify_all();  // a Wait under way returns: nothing more comes
  if (ended) {
    thread_.join();
  } else {
    // Still inside a read or a decode that no interrupt reaches: it ends by
    // itself and frees the session with the last share.
    thread_.detach();
    // The thread still uses this session, so Run must refuse it from now on.
    session.abandoned = true;
  }
  return true;
}

HRESULT STDMETHODCALLTYPE FrameCapture::Wait(DWORD timeoutInMs) {
  const std::shared_ptr<CaptureSession> session = CurrentSession();
  std::unique_lock state(session->stateMutex);
  const auto done = [&] { return !session->running || session->stopped; };
  if (timeoutInMs == kWaitForever) session->finished.wait(state, done);
  else if (!session->finished.wait_for(state, std::chrono::milliseconds(timeoutInMs), done))
    return kFrameCaptureWaitPending;
  return session->delivered ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FrameCapture::GetInfo(CaptureInfo* info) {
  if (info == nullptr) return E_POINTER;
  if (info->size != sizeof(CaptureInfo)) return E_INVALIDARG;
  memset(reinterpret_cast<BYTE*>(info) + sizeof(info->size), 0, sizeof(CaptureInfo) - sizeof(info->size));
  const std::shared_ptr<CaptureSession> session = CurrentSession();
  std::lock_guard state(session->stateMutex);
  info->lastRunResult = session->lastRunResult;
  info->sourceWidth = session->sourceWidth;
  info->sourceHeight = session->sourceHeight;
  info->samplesDelivered = session->delivered ? 1 : 0;
  info->durationInMicroseconds = session->durationInMicroseconds;
  info->frameTimeInMicroseconds = session->frameTimeInMicroseconds;
  info->frameWidth = session->frameSize.width;
  info->frameHeight = session->frameSize.height;
  info->displayWidth = session->displayed.width;
  info->displayHeight = session->displayed.height;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameCapture::GetVersions(CHAR* text, DWORD capacity) {
  if (text == nullptr) return E_POINTER;
  std::string versions;
  try {
    versions = LibraryVersionsText();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (versions.size() >= capacity) {
    if (capacity > 0) text[0] = '\0';
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(text, versions.c_str(), versions.size() + 1);
  return S_OK;
}

void FrameCapture::CaptureThread(std::shared_ptr<CaptureSession> session, CaptureCallback callback,
                                 FrameSize requested, DWORD frameFit) {
  bool delivered = false;
  int64_t frameTime = -1;
  FrameSize size;
  HRESULT result;
  try {
    std::vector<uint8_t> pixels;
    result = CaptureFrame(*session, requested, frameFit, &pixels, &frameTime, &size);
    if (SUCCEEDED(result) && session->interrupt.StopRequested()) result = kAbort;
    if (SUCCEEDED(result)) delivered = Deliver(*session, callback, std::move(pixels));
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  }
  Finish(*session, result, delivered, frameTime, size);
}

HRESULT FrameCapture::CaptureFrame(CaptureSession& session, FrameSize requested, DWORD frameFit,
                                   std::vector<uint8_t>* pixels, int64_t* frameTime, FrameSize* size) {
  FrameOwner picture(av_frame_alloc());
  if (!picture) return E_OUTOFMEMORY;
  const HRESULT decoded = session.source->DecodeRepresentativeFrame(picture.get(), frameTime);
  if (FAILED(decoded)) return decoded;
  // The decoded picture's own shape: a turn known only from the bitstream
  // counts, and so does a size that changed since the header.
  *size = frameFit == kCaptureFrameFitBox
              ? FitInBox(session.source->DisplayedShape(picture.get()), requested.width, requested.height)
              : requested;
  // size is the picture as shown.
  return ScaleShownPicture(picture.get(), session.source->Orientation(picture.get()), size->width,
                           size->height, pixels);
}

bool FrameCapture::Deliver(CaptureSession& session, const CaptureCallback& callback,
                           std::vector<uint8_t> pixels) {
  if (callback.function == nullptr) return false;
  MediaSample* sample = new MediaSample(std::move(pixels));
  bool delivered = false;
  {
    // The gate stays locked from the check through the callback, so Stop cannot close it between
    // the two.
    std::lock_guard gate(session.deliveryMutex);
    if (!session.deliveryClosed) {
      CaptureNotification notification{};
      notification.context = callback.context;
      notification.kind = kCaptureNotifyVideoSample;
      notification.hasSample = 1;
      notification.sample = sample;
      (void)callback.function(&notification);  // its answer means nothing for a video sample
      delivered = true;
    }
  }
  // Gives up the reference from creation; a callback that keeps the sample longer must have called
  // AddRef.
  sample->Release();
  return delivered;
}

void FrameCapture::Finish(CaptureSession& session, HRESULT result, bool delivered, int64_t frameTime,
                          FrameSize size) {
  {
    std::lock_guard state(session.stateMutex);
    session.running = false;
    session.delivered = delivered;
    // A frame that was ready when Stop closed the gate counts as stopped.
    session.lastRunResult = delivered                           ? S_OK
                            : FAILED(result)                    ? result
                            : session.interrupt.StopRequested() ? kAbort
                                                                : S_FALSE;
    session.frameTimeInMicroseconds = delivered ? frameTime : -1;
    session.frameSize = delivered ? size : FrameSize{};
  }
  session.finished.notify_all();
}

}  // namespace framecapture
