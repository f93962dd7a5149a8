/*
 * Loads the capture module at run time, makes captures through its class factory and runs one from
 * open to result, with ffmpeg's own decode as the reference picture. The module calls back into a
 * recorder through a plain function and a context pointer, so the recorder has to outlive the
 * capture. Notifications and the test's getters meet only under the recorder's mutex. A capture
 * needs its callback set and its source opened before it runs, and is stopped before its results
 * are read.
 */
#include "tests/framecapture/CaptureHarness.h"

#include <dlfcn.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "tests/support/ProcessRunner.h"

namespace capturetest {

namespace {

constexpr char kModulePath[] = TEST_BINARY_DIR "/libframecapture.so";

// {00000001-0000-0000-C000-000000000046}
constexpr IID kIidClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kSubtypeRgb24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

}  // namespace

// Both statics are set up once, on the first call, so a failed load is remembered and not retried.
// The handle is never closed, which keeps the returned entry valid.
DllGetClassObjectFunction ModuleEntry(std::string* error) {
  static std::string loadError;
  static DllGetClassObjectFunction entry = [] {
    void* module = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      loadError = dlerror();
      return DllGetClassObjectFunction{nullptr};
    }
    return reinterpret_cast<DllGetClassObjectFunction>(dlsym(module, "DllGetClassObject"));
  }();
  if (error != nullptr) *error = loadError;
  return entry;
}

CaptureOwner CreateCapture() {
  DllGetClassObjectFunction entry = ModuleEntry(nullptr);
  if (entry == nullptr) return nullptr;
  IClassFactory* factory = nullptr;
  if (FAILED(entry(CLSID_FrameCapture, kIidClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
  IFrameCapture* capture = nullptr;
  const HRESULT created =
      factory->CreateInstance(nullptr, IID_IFrameCapture, reinterpret_cast<void**>(&capture));
  // The factory is released whether or not creation succeeded; the new object holds its own
  // reference, which CaptureOwner takes over without adding another.
  factory->Release();
  return SUCCEEDED(created) ? CaptureOwner(capture) : nullptr;
}

CaptureOpenParams OpenParams(const std::string& path, int width, int height) {
  CaptureOpenParams params;
  memset(&params, 0, sizeof(params));
  // Copies at most one byte less than the field holds, so the zero left by memset ends the text; a
  // longer path is cut.
  strncpy(params.path, path.c_str(), sizeof(params.path) - 1);
  params.videoSubtype = kSubtypeRgb24;
  params.width = width;
  params.height = height;
  params.audioSubtype = kSubtypePcm;
  return params;
}

CaptureCallback NotificationRecorder::Callback() {
  CaptureCallback callback;
  memset(&callback, 0, sizeof(callback));
  callback.function = Notify;
  callback.context = this;
  return callback;
}

int32_t CALLBACK NotificationRecorder::Notify(CaptureNotification* notification) {
  auto* recorder = static_cast<NotificationRecorder*>(notification->context);
  recorder->Record(*notification);
  // Sleeps without the lock, so a test can already see the new count while this notification is
  // still pending, as with a 400 ms delay and Wait(50).
  std::this_thread::sleep_for(recorder->delay_);
  std::lock_guard lock(recorder->mutex_);
  recorder->lastReturn_ = std::chrono::steady_clock::now();
  return 0;
}

void NotificationRecorder::Record(const CaptureNotification& notification) {
  std::lock_guard lock(mutex_);
  // Counts notifications of any kind, with or without a sample; the bytes are kept from the first
  // usable video sample only.
  ++count_;
  if (notification.kind != kCaptureNotifyVideoSample || notification.hasSample == 0 ||
      notification.sample == nullptr || !first_.empty())
    return;
  IMediaSample* sample = notification.sample;
  BYTE* bytes = nullptr;
  const LONG length = sample->GetActualDataLength();
  if (FAILED(sample->GetPointer(&bytes)) || bytes == nullptr || length <= 0) {
    sampleMethodsOk_ = false;
    return;
  }
  first_.assign(bytes, bytes + length);
  REFERENCE_TIME start = 0, end = 0;
  // The order matters: the length is asked again after the refused SetActualDataLength(1), to show
  // that the refusal changed nothing.
  sampleMethodsOk_ = sample->GetSize() == length && sample->GetTime(&start, &end) == E_NOTIMPL &&
                     sample->SetActualDataLength(1) == E_NOTIMPL && sample->GetActualDataLength() == length;
}

int NotificationRecorder::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::vector<uint8_t> NotificationRecorder::FirstSample() const {
  std::lock_guard lock(mutex_);
  return first_;
}

bool NotificationRecorder::SampleMethodsAsDocumented() const {
  std::lock_guard lock(mutex_);
  return sampleMethodsOk_;
}

std::chrono::steady_clock::time_point NotificationRecorder::LastReturn() const {
  std::lock_guard lock(mutex_);
  return lastReturn_;
}

// When creation or SetCallback fails, *openResult is left untouched, so CaptureOnce then reports
// its initial E_FAIL.
CaptureOwner OpenCapture(const std::string& path, int width, int height, NotificationRecorder* recorder,
                         HRESULT* openResult) {
  CaptureOwner capture = CreateCapture();
  if (!capture) return nullptr;
  const CaptureCallback callback = recorder->Callback();
  if (FAILED(capture->SetCallback(&callback))) return nullptr;
  const CaptureOpenParams params = OpenParams(path, width, height);
  const HRESULT opened = capture->OpenSource(&params);
  if (openResult != nullptr) *openResult = opened;
  return FAILED(opened) ? nullptr : std::move(capture);
}

CaptureResult CaptureOnce(const std::string& path, int width, int height) {
  CaptureResult result;
  // Declared before the capture and so destroyed after it, because the callback's context points
  // here.
  NotificationRecorder recorder;
  CaptureOwner capture = OpenCapture(path, width, height, &recorder, &result.open);
  if (!capture) return result;
  result.run = capture->Run();
  result.wait = capture->Wait(5000);
  capture->Stop();
  // GetInfo checks this size and refuses a wrong one, so it is set before the call.
  result.info.size = sizeof(CaptureInfo);
  capture->GetInfo(&result.info);
  result.frame = recorder.FirstSample();
  return result;
}

std::vector<uint8_t> FfmpegFrame(const std::string& path, double timeInSeconds, int width, int height) {
  std::ostringstream time;
  time << timeInSeconds;
  std::ostringstream size;
  size << width << "x" << height;
  // -ss after the input: ffmpeg decodes from the start and drops what comes
  // before the time, so the reference is exact even where its own seek lands
  // late (transport streams).
  const testsupport::ProcessResult run = testsupport::RunProcess(
      "ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-ss", time.str(), "-frames:v",
                 "1", "-s", size.str(), "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
  if (run.exitStatus != 0) return {};
  // Rows come without padding: 160 x 120 gives 57600 bytes, the same layout as a captured frame.
  return std::vector<uint8_t>(run.out.begin(), run.out.end());
}

}  // namespace capturetest
