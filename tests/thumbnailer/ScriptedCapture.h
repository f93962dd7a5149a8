// A frame-capture component whose behaviour a test scripts: which calls fail,
// which notifications its thread sends, and whether Wait ever succeeds. It
// records what the client handed it. Served through the test server module,
// so the client reaches it by CoCreateInstance as it reaches the real one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecapture/FrameCaptureInterface.h"
#include "platform/Win32.h"

namespace thumbnailertest {

// A sample with bytes of its own; only GetPointer and GetActualDataLength work.
class TestSample final : public IMediaSample {
 public:
  TestSample(std::vector<BYTE> bytes, bool pointerFails)
      : bytes_(std::move(bytes)), pointerFails_(pointerFails) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count stays at 1 because the sample lives on the stack of Deliver for one notification; a
  // reference taken by the receiver doesn't keep it alive after the callback returns.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // A scripted failure leaves *buffer untouched. With no bytes the call still succeeds, and the
  // pointer it gives must not be read.
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override {
    if (pointerFails_) return E_FAIL;
    *buffer = bytes_.data();
    return S_OK;
  }
  LONG STDMETHODCALLTYPE GetSize() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return E_NOTIMPL; }
  LONG STDMETHODCALLTYPE GetActualDataLength() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

 private:
  std::vector<BYTE> bytes_;
  bool pointerFails_;
};

// One callback that Deliver will make. kind and hasSample go to the client unchanged and are not
// checked against bytes, so a test can script combinations that don't fit together.
struct ScriptedNotification {
  int32_t kind;
  int32_t hasSample;
  std::vector<BYTE> bytes;  // the sample's data when hasSample
  bool pointerFails = false;
};

// Fill in the script before Run: the delivery thread reads notifications and callback without a
// lock. It also writes notificationResults without one, so read that only after Wait has returned
// S_OK or Stop has joined the thread.
class ScriptedCapture final : public IFrameCapture {
 public:
  // The script.
  HRESULT setCallbackResult = S_OK;
  HRESULT openSourceResult = S_OK;
  HRESULT runResult = S_OK;
  bool waitNeverSucceeds = false;
  std::chrono::milliseconds openDelay{0};  // how long OpenSource takes
  HRESULT lastRunResult = S_OK;            // what GetInfo reports of the run
  std::vector<ScriptedNotification> notifications;

  // What the client did.
  std::vector<std::string> calls;
  CaptureCallback callback = {};
  CaptureOpenParams openParams = {};
  DWORD infoSizeAtGetInfo = 0;
  std::vector<int32_t> notificationResults;  // what the function returned, in order
  // Counts Release calls, not references. It is atomic, so a test can read it without taking
  // lock_.
  std::atomic<int> releases{0};

  // Destroying a std::thread that is still joinable terminates the process, so a client that never
  // calls Stop is covered here.
  ~ScriptedCapture() { JoinThread(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IFrameCapture) return E_NOINTERFACE;
    *object = static_cast<IFrameCapture*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  // The object never deletes itself; its owner must outlive the client's use of it. The return
  // value is the number of Release calls so far (1, then 2), not the references left.
  ULONG STDMETHODCALLTYPE Release() override {
    Record("Release");
    return static_cast<ULONG>(++releases);
  }
  HRESULT STDMETHODCALLTYPE ReservedMethod1() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedMethod2() override { return E_NOTIMPL; }
  // The bytes are copied even when the scripted result is a failure. The context pointer inside
  // stays the client's and must remain valid until delivery ends.
  HRESULT STDMETHODCALLTYPE SetCallback(const CaptureCallback* given) override {
    Record("SetCallback");
    memcpy(&callback, given, sizeof callback);
    return setCallbackResult;
  }
  // Parameters are recorded before the delay, and the delay blocks the calling thread. The copy is
  // shallow.
  HRESULT STDMETHODCALLTYPE OpenSource(const CaptureOpenParams* params) override {
    Record("OpenSource");
    memcpy(&openParams, params, sizeof openParams);
    std::this_thread::sleep_for(openDelay);
    return openSourceResult;
  }
  // A failing runResult starts no thread, so delivered_ stays false and Wait can only time out.
  // After a successful Run, Stop must come before another one, because assigning over an unjoined
  // std::thread terminates the process.
  HRESULT STDMETHODCALLTYPE Run() override {
    Record("Run");
    if (FAILED(runResult)) return runResult;
    thread_ = std::thread([this] { Deliver(); });
    return S_OK;
  }
  // Lets the script run to its end instead of cutting it short, and returns at once if no thread
  // was started. It must not be called from inside the notification callback, where the thread
  // would be joining itself.
  HRESULT STDMETHODCALLTYPE Stop() override {
    Record("Stop");
    JoinThread();
    return S_OK;
  }
  // Polls every 5 ms up to a deadline on the steady clock, which changes to the system time don't
  // move. A timeout of 0 never enters the loop and gives the pending result even after delivery.
  HRESULT STDMETHODCALLTYPE Wait(DWORD timeoutInMs) override {
    Record("Wait");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutInMs);
    while (std::chrono::steady_clock::now() < until) {
      if (delivered_ && !waitNeverSucceeds) return S_OK;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return kFrameCaptureWaitPending;
  }
  // The client must have set info->size beforehand, since it is read here. Only lastRunResult is
  // written.
  HRESULT STDMETHODCALLTYPE GetInfo(CaptureInfo* info) override {
    Record("GetInfo");
    infoSizeAtGetInfo = info->size;
    info->lastRunResult = lastRunResult;
    return S_OK;
  }

  // The calls in order, with consecutive Waits counted once.
  std::string CallSequence() {
    std::lock_guard<std::mutex> guard(lock_);
    std::string sequence;
    for (size_t i = 0; i < calls.size(); ++i) {
      // Compares with the raw list, so Run, Wait, Wait, Stop gives "Run Wait Stop", while a Wait
      // that follows a different call is listed again.
      if (i > 0 && calls[i] == "Wait" && calls[i - 1] == "Wait") continue;
      sequence += (sequence.empty() ? "" : " ") + calls[i];
    }
    return sequence;
  }

 private:
  void Record(const char* call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back(call);
  }
  // Runs on thread_. No lock is held during the callback, so the client may call methods that use
  // Record from inside it.
  void Deliver() {
    for (const ScriptedNotification& scripted : notifications) {
      TestSample sample(scripted.bytes, scripted.pointerFails);
      CaptureNotification record = {};
      record.context = callback.context;
      record.kind = scripted.kind;
      record.hasSample = scripted.hasSample;
      // The pointer is set even when hasSample is 0, so the flag alone tells the client whether to
      // use it.
      record.sample = &sample;
      notificationResults.push_back(callback.function(&record));
    }
    // Set last, so that S_OK from Wait means every callback has returned and its result is stored.
    delivered_ = true;
  }
  // The joinable check lets Stop and then the destructor both call this.
  void JoinThread() {
    if (thread_.joinable()) thread_.join();
  }

  // Guards calls only.
  std::mutex lock_;
  std::thread thread_;
  std::atomic<bool> delivered_{false};
};

}  // namespace thumbnailertest
