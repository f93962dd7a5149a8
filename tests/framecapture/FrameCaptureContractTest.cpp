// The component's COM surface, argument checks, and the thread contract:
// Wait ends as soon as nothing more comes, nothing comes after Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/framecapture/CaptureHarness.h"
#include "tests/support/ClipMaker.h"

using capturetest::CaptureOwner;
using capturetest::CreateCapture;
using capturetest::NotificationRecorder;
using capturetest::OpenCapture;
using capturetest::OpenParams;
using testsupport::ClipMaker;
using namespace std::chrono_literals;

namespace {

constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::string ShortClip() {
  return ClipMaker::Make("contract.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4",
                                          "-c:v", "libx264", "-g", "25"});
}

// A long clip of large frames with one keyframe only, so that a capture is
// still decoding when the test stops it.
std::string SlowClip() {
  return ClipMaker::Make("slow.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-g", "1000"});
}

TEST(FrameCaptureModule, LoadsAndExportsItsEntry) {
  std::string error;
  EXPECT_NE(capturetest::ModuleEntry(&error), nullptr) << error;
}

TEST(FrameCaptureModule, FactoryServesOnlyItsClass) {
  DllGetClassObjectFunction entry = capturetest::ModuleEntry(nullptr);
  ASSERT_NE(entry, nullptr);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(entry(kIidClassFactory, kIidClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(entry(CLSID_FrameCapture, kIidClassFactory, nullptr), E_POINTER);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(entry(CLSID_FrameCapture, kIidClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IFrameCapture, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, kIidClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  factory->Release();
}

TEST(FrameCaptureModule, ObjectAnswersItsInterfaces) {
  CaptureOwner capture = CreateCapture();
  ASSERT_TRUE(capture);
  void* object = nullptr;
  ASSERT_EQ(capture->QueryInterface(kIidUnknown, &object), S_OK);
  EXPECT_EQ(object, capture.get());
  static_cast<IUnknown*>(object)->Release();
  ASSERT_EQ(capture->QueryInterface(IID_IFrameCapture, &object), S_OK);
  static_cast<IUnknown*>(object)->Release();
  EXPECT_EQ(capture->QueryInterface(kIidClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(capture->ReservedMethod1(), E_NOTIMPL);
  EXPECT_EQ(capture->ReservedMethod2(), E_NOTIMPL);
}

// The versions are a second interface of the same object: queried from
// either interface, IUnknown is the same pointer (COM's identity rule) and
// each interface gives itself back.
TEST(FrameCaptureModule, ObjectAnswersItsVersions) {
  CaptureOwner capture = CreateCapture();
  ASSERT_TRUE(capture);
  IComponentVersions* versions = nullptr;
  ASSERT_EQ(capture->QueryInterface(IID_IComponentVersions, reinterpret_cast<void**>(&versions)), S_OK);
  ASSERT_NE(versions, nullptr);
  EXPECT_NE(static_cast<void*>(versions), static_cast<void*>(capture.get())) << "a table of its own";
  void* unknown = nullptr;
  ASSERT_EQ(versions->QueryInterface(kIidUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, capture.get());
  static_cast<IUnknown*>(unknown)->Release();
  void* back = nullptr;
  ASSERT_EQ(versions->QueryInterface(IID_IFrameCapture, &back), S_OK);
  EXPECT_EQ(back, capture.get());
  static_cast<IUnknown*>(back)->Release();

  char text[4096];
  ASSERT_EQ(versions->GetVersions(text, sizeof text), S_OK);
  const std::string lines = text;
  EXPECT_EQ(lines.rfind("framecapture ", 0), 0u) << lines;
  for (const char* name : {"\nFFmpeg ", "\nlibavformat ", "\nlibavcodec ", "\nlibswscale ", "\nlibavutil "}) {
    EXPECT_NE(lines.find(name), std::string::npos) << name << " not in " << lines;
  }
  EXPECT_EQ(lines.back(), '\n');
  // Too small a buffer gets an empty text and the reason, never a cut list.
  char small[16];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(versions->GetVersions(small, sizeof small), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(versions->GetVersions(text, static_cast<DWORD>(lines.size())),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(versions->GetVersions(text, static_cast<DWORD>(lines.size() + 1)), S_OK);
  EXPECT_EQ(versions->GetVersions(nullptr, 10), E_POINTER);
  versions->Release();
}

TEST(FrameCapture, CallsOutOfOrderAreRefused) {
  CaptureOwner capture = CreateCapture();
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->SetCallback(nullptr), E_POINTER);
  EXPECT_EQ(capture->OpenSource(nullptr), E_POINTER);
  EXPECT_EQ(capture->Run(), E_UNEXPECTED);
  EXPECT_EQ(capture->Stop(), S_FALSE);
  EXPECT_EQ(capture->Wait(0), S_FALSE) << "nothing runs, so nothing will come";

  EXPECT_EQ(capture->GetInfo(nullptr), E_POINTER);
  CaptureInfo info{};
  info.size = 200;
  EXPECT_EQ(capture->GetInfo(&info), E_INVALIDARG);
  info.size = sizeof(CaptureInfo);
  info.samplesDelivered = 99;
  ASSERT_EQ(capture->GetInfo(&info), S_OK);
  EXPECT_EQ(info.size, sizeof(CaptureInfo));
  EXPECT_EQ(info.lastRunResult, S_FALSE);
  EXPECT_EQ(info.samplesDelivered, 0);
  EXPECT_EQ(info.sourceWidth, 0);
}

struct ParamsCase {
  const char* name;
  void (*change)(CaptureOpenParams&);
};
void PrintTo(const ParamsCase& row, std::ostream* out) { *out << row.name; }

class BadOpenParams : public testing::TestWithParam<ParamsCase> {};

TEST_P(BadOpenParams, AreInvalidArguments) {
  SKIP_WITHOUT_FFMPEG();
  CaptureOwner capture = CreateCapture();
  ASSERT_TRUE(capture);
  CaptureOpenParams params = OpenParams(ShortClip(), 160, 120);
  ASSERT_EQ(capture->OpenSource(&params), S_OK) << "the unchanged record opens";
  GetParam().change(params);
  EXPECT_EQ(capture->OpenSource(&params), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BadOpenParams,
    testing::Values(
        ParamsCase{"ZeroWidth", [](CaptureOpenParams& p) { p.width = 0; }},
        ParamsCase{"NegativeHeight", [](CaptureOpenParams& p) { p.height = -120; }},
        ParamsCase{"FrameOverTwoGigabytes", [](CaptureOpenParams& p) { p.width = p.height = 30000; }},
        ParamsCase{"OtherVideoSubtype", [](CaptureOpenParams& p) { p.videoSubtype.Data1 ^= 1; }},
        ParamsCase{"OtherAudioSubtype", [](CaptureOpenParams& p) { p.audioSubtype.Data1 = 0x55; }},
        ParamsCase{"PathWithoutEnd", [](CaptureOpenParams& p) { memset(p.path, 'a', sizeof(p.path)); }},
        ParamsCase{"UnknownFrameFit", [](CaptureOpenParams& p) { p.frameFit = 2; }}),
    [](const testing::TestParamInfo<ParamsCase>& info) { return std::string(info.param.name); });

// A box: the frame takes the picture's shape as shown (here turned on its
// side by the track's matrix), and GetInfo tells both shapes; without a box
// the frame is the size asked for, as before.
TEST(FrameCapture, FrameFitsTheDisplayedShapeInABox) {
  SKIP_WITHOUT_FFMPEG();
  const std::string turned =
      ClipMaker::Make("contract-turned.mp4", {"-i", ShortClip(), "-c", "copy", "-metadata:s:v", "rotate=90"});
  ASSERT_FALSE(turned.empty());
  struct Expected {
    DWORD frameFit;
    int width, height;
  };
  for (const Expected& row :
       {Expected{kCaptureFrameFitBox, 150, 200}, Expected{kCaptureFrameExact, 200, 200}}) {
    NotificationRecorder recorder;
    CaptureOwner capture = CreateCapture();
    ASSERT_TRUE(capture);
    const CaptureCallback callback = recorder.Callback();
    ASSERT_EQ(capture->SetCallback(&callback), S_OK);
    CaptureOpenParams params = OpenParams(turned, 200, 200);
    params.frameFit = row.frameFit;
    ASSERT_EQ(capture->OpenSource(&params), S_OK);
    CaptureInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(capture->GetInfo(&info), S_OK);
    EXPECT_EQ(info.displayWidth, 240);
    EXPECT_EQ(info.displayHeight, 320);
    EXPECT_EQ(info.frameWidth, 0) << "no frame yet";

    ASSERT_EQ(capture->Run(), S_OK);
    EXPECT_EQ(capture->Wait(5000), S_OK);
    (void)capture->Stop();
    ASSERT_EQ(capture->GetInfo(&info), S_OK);
    EXPECT_EQ(info.frameWidth, row.width) << "fit " << row.frameFit;
    EXPECT_EQ(info.frameHeight, row.height) << "fit " << row.frameFit;
    EXPECT_EQ(recorder.FirstSample().size(), static_cast<size_t>(row.width) * row.height * 3);
  }
}

TEST(FrameCapture, SampleAnswersOnlyItsTwoRealMethods) {
  SKIP_WITHOUT_FFMPEG();
  NotificationRecorder recorder;
  CaptureOwner capture = OpenCapture(ShortClip(), 32, 24, &recorder);
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->Run(), S_OK);
  EXPECT_EQ(capture->Wait(5000), S_OK);
  EXPECT_EQ(capture->Stop(), S_OK);
  EXPECT_EQ(recorder.Count(), 1);
  EXPECT_EQ(recorder.FirstSample().size(), 32u * 24 * 3);
  EXPECT_TRUE(recorder.SampleMethodsAsDocumented());
}

// Wait wakes when the capture ends, not at the end of its time-out or of a
// polling period: a notification that takes 400 ms keeps Wait pending, and
// Wait returns within a few milliseconds of its return.
TEST(FrameCapture, WaitEndsAsSoonAsNothingMoreComes) {
  SKIP_WITHOUT_FFMPEG();
  NotificationRecorder recorder;
  recorder.SetDelay(400ms);
  CaptureOwner capture = OpenCapture(ShortClip(), 160, 120, &recorder);
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->Run(), S_OK);
  while (recorder.Count() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(capture->Wait(50), kFrameCaptureWaitPending);
  EXPECT_EQ(capture->Wait(10000), S_OK);
  const auto woke = std::chrono::steady_clock::now();
  EXPECT_LT(woke - recorder.LastReturn(), 100ms);
  EXPECT_EQ(capture->Wait(0), S_OK) << "the answer stays once the run has ended";
  capture->Stop();
}

// Threads of this process, the test's own included.
int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Stop during a decode returns promptly and nothing comes after it; once
// the object is released no thread of the capture (nor of its decoder) is
// left.
TEST(FrameCapture, NothingIsDeliveredAfterStop) {
  SKIP_WITHOUT_FFMPEG();
  const std::string path = SlowClip();
  ASSERT_FALSE(path.empty());
  const int threadsBefore = ThreadCount();
  NotificationRecorder recorder;
  CaptureOwner capture = OpenCapture(path, 160, 120, &recorder);
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->Run(), S_OK);
  std::this_thread::sleep_for(20ms);
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(capture->Stop(), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms) << "Stop interrupts the decode";
  const int delivered = recorder.Count();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(recorder.Count(), delivered);
  EXPECT_GE(capture->Wait(0), 0);

  CaptureInfo info{};
  info.size = sizeof(CaptureInfo);
  ASSERT_EQ(capture->GetInfo(&info), S_OK);
  EXPECT_EQ(info.samplesDelivered, delivered);
  capture.reset();
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(FrameCapture, RunsAgainAfterARunEnded) {
  SKIP_WITHOUT_FFMPEG();
  NotificationRecorder recorder;
  CaptureOwner capture = OpenCapture(ShortClip(), 16, 16, &recorder);
  ASSERT_TRUE(capture);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(capture->Run(), S_OK);
    EXPECT_EQ(capture->Wait(5000), S_OK);
    EXPECT_EQ(recorder.Count(), run);
  }
  EXPECT_EQ(capture->Stop(), S_OK);
}

// Stop interrupts the source's reads; the next source must open and deliver
// as if nothing had been stopped. A failed open leaves no source behind.
TEST(FrameCapture, OpensAnotherSourceAfterStop) {
  SKIP_WITHOUT_FFMPEG();
  const std::string slow = SlowClip();
  ASSERT_FALSE(slow.empty());
  NotificationRecorder recorder;
  CaptureOwner capture = OpenCapture(slow, 160, 120, &recorder);
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->Run(), S_OK);
  EXPECT_EQ(capture->Stop(), S_OK);

  const int before = recorder.Count();
  const CaptureOpenParams params = OpenParams(ShortClip(), 16, 16);
  ASSERT_EQ(capture->OpenSource(&params), S_OK);
  ASSERT_EQ(capture->Run(), S_OK);
  EXPECT_EQ(capture->Wait(5000), S_OK);
  EXPECT_EQ(recorder.Count(), before + 1);
  EXPECT_EQ(capture->Stop(), S_OK);

  const CaptureOpenParams missing = OpenParams(ClipMaker::PathFor("gone.mp4"), 16, 16);
  EXPECT_EQ(capture->OpenSource(&missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(capture->Run(), E_UNEXPECTED);
  CaptureInfo info{};
  info.size = sizeof(CaptureInfo);
  ASSERT_EQ(capture->GetInfo(&info), S_OK);
  EXPECT_EQ(info.sourceWidth, 0);
  EXPECT_EQ(info.durationInMicroseconds, -1);
}

// Opening and the first run share one budget of three seconds: a run that
// starts after it has passed gives up at once and says so.
TEST(FrameCapture, TimeIsCountedFromTheOpen) {
  SKIP_WITHOUT_FFMPEG();
  NotificationRecorder recorder;
  CaptureOwner capture = OpenCapture(ShortClip(), 16, 16, &recorder);
  ASSERT_TRUE(capture);
  std::this_thread::sleep_for(3100ms);
  ASSERT_EQ(capture->Run(), S_OK);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(capture->Wait(5000), S_FALSE);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(recorder.Count(), 0);
  CaptureInfo info{};
  info.size = sizeof(CaptureInfo);
  ASSERT_EQ(capture->GetInfo(&info), S_OK);
  EXPECT_EQ(info.lastRunResult, kFrameCaptureTimedOut);

  // A later run of the same source has a budget of its own.
  ASSERT_EQ(capture->Run(), S_OK);
  EXPECT_EQ(capture->Wait(5000), S_OK);
  EXPECT_EQ(recorder.Count(), 1);
  EXPECT_EQ(capture->Stop(), S_OK);
}

// The last Release of a running capture stops it first; the callback's
// context may go away right after.
TEST(FrameCapture, ReleaseWhileRunningStopsTheThread) {
  SKIP_WITHOUT_FFMPEG();
  const std::string path = SlowClip();
  ASSERT_FALSE(path.empty());
  auto recorder = std::make_unique<NotificationRecorder>();
  {
    CaptureOwner capture = OpenCapture(path, 160, 120, recorder.get());
    ASSERT_TRUE(capture);
    ASSERT_EQ(capture->Run(), S_OK);
  }
  recorder.reset();
  std::this_thread::sleep_for(100ms);
}

}  // namespace
