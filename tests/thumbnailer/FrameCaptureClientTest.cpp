/*
 * Runs FrameCaptureClient against a scripted COM component instead of a real one. The fixture
 * registers the test server module under the component's class id and hands that module the
 * ScriptedCapture it is to serve, so Capture goes through ordinary COM creation. The component
 * plays back its notifications, records the calls and parameters it receives, and the tests
 * compare these with the returned result and the destination buffer. The buffer is longer than a
 * frame and prefilled, which shows both missing copies and copies that run too far. The deadline
 * arithmetic is tested apart, without a component.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "stillframe/FrameCaptureClient.h"
#include "tests/modules/TestServer.h"
#include "tests/thumbnailer/ScriptedCapture.h"
#include "tests/thumbnailer/TestRegistry.h"

namespace {

using thumbnailertest::ScriptedCapture;
using thumbnailertest::ScriptedNotification;
using thumbnailertest::TestRegistry;

constexpr int32_t kWidth = 4;
constexpr int32_t kHeight = 2;
// 4 x 2 pixels of 3 bytes make 24 bytes, with no padding between rows.
constexpr size_t kFrameBytes = kWidth * kHeight * 3;
// A value that does not occur in the samples used here, so an overwritten byte can be told from an
// untouched one.
constexpr BYTE kUntouched = 0xEE;

// Counts upward from first, so a copy that is shifted or taken from the wrong sample differs.
// Values wrap after 255.
std::vector<BYTE> Bytes(size_t count, BYTE first) {
  std::vector<BYTE> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(first + i);
  return bytes;
}

// A notification that carries one video sample. Empty bytes make a sample of length 0, and
// pointerFails one whose data cannot be reached.
ScriptedNotification Sample(std::vector<BYTE> bytes, bool pointerFails = false) {
  return {kCaptureNotifyVideoSample, 1, std::move(bytes), pointerFails};
}

// The scripted component registered under the component's class id and
// served by the test server module; COM initialised for the test.
class FrameCaptureClientTest : public testing::Test {
 protected:
  // The registry entry is a member and so already in place. The module is loaded here as well,
  // because the object must be set in it before the client asks COM for an instance.
  void SetUp() override {
    server_ = LoadLibraryA("thumbtest_server.dll");
    ASSERT_NE(server_, nullptr);
    setObject_ = reinterpret_cast<TestServerSetObjectFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(server_, "TestServerSetObject")));
    factoryCount_ = reinterpret_cast<TestServerFactoryCountFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(server_, "TestServerFactoryCount")));
    ASSERT_NE(setObject_, nullptr);
    setObject_(&component_);
    // S_OK rather than S_FALSE also shows that COM was not yet initialised on this thread.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Past the frame: a guard that no copy may reach.
    buffer_.assign(kFrameBytes + 8, kUntouched);
  }
  // gtest runs this even after a fatal failure in SetUp, hence the null checks. The module is
  // freed last, since setObject_ points into it and is still called just before.
  void TearDown() override {
    CoUninitialize();
    if (setObject_ != nullptr) setObject_(nullptr);
    if (server_ != nullptr) FreeLibrary(server_);
  }

  // The path need not exist, because the scripted component does not open it.
  HRESULT Capture(const char* path = "clip.mp4") {
    return client_.Capture(path, buffer_.data(), kWidth, kHeight);
  }

  TestRegistry registry_{TestRegistry::Server(thumbnailertest::kFrameCaptureClassText,
                                              std::string(TEST_BINARY_DIR) + "/libthumbtest_server.so")};
  HMODULE server_ = nullptr;
  TestServerSetObjectFunction setObject_ = nullptr;
  TestServerFactoryCountFunction factoryCount_ = nullptr;
  ScriptedCapture component_;
  FrameCaptureClient client_;
  std::vector<BYTE> buffer_;
};

TEST_F(FrameCaptureClientTest, CallsInOrderAndCopiesTheSample) {
  component_.notifications = {Sample(Bytes(kFrameBytes, 1))};
  EXPECT_EQ(Capture(), S_OK);
  // The callback must be set before the source is opened, and the information is read after Stop
  // and before the component is released.
  EXPECT_EQ(component_.CallSequence(), "SetCallback OpenSource Run Wait Stop GetInfo Release");
  EXPECT_EQ(std::vector<BYTE>(buffer_.begin(), buffer_.begin() + kFrameBytes), Bytes(kFrameBytes, 1));
  EXPECT_EQ(component_.notificationResults, std::vector<int32_t>({0}));
  // The client fills in the size of the record before it calls GetInfo; the component notes what
  // it found there.
  EXPECT_EQ(component_.infoSizeAtGetInfo, 240u);
  EXPECT_EQ(client_.Info().size, 240u);
}

TEST_F(FrameCaptureClientTest, RecordsAsLaidOut) {
  // 259 characters and the terminator fill the 260 bytes from offset 4 to 263, the longest path
  // that is accepted.
  const std::string longestPath(259, 'p');  // and the terminator: the whole field
  component_.notifications = {Sample(Bytes(kFrameBytes, 1))};
  EXPECT_EQ(Capture(longestPath.c_str()), S_OK);

  EXPECT_EQ(component_.callback.function, &FrameCaptureClient::OnCaptureNotification);
  // The callback is a static function, so the client passes itself as the context to find its way
  // back to the object.
  EXPECT_EQ(component_.callback.context, &client_);
  EXPECT_EQ(std::vector<BYTE>(component_.callback.reserved, component_.callback.reserved + 16),
            std::vector<BYTE>(16, 0));

  // Points into the component's own record, so the comparison after the second capture reads the
  // new parameters through the same pointer.
  const BYTE* params = reinterpret_cast<const BYTE*>(&component_.openParams);
  // Starts as zeros and gets the expected fields at fixed offsets: 268 + 16 = 284 for the size,
  // 284 + 8 = 292 for the audio subtype, 292 + 16 = 308 for the fit. Comparing the whole record
  // also catches a stray value in a field that should be zero.
  std::vector<BYTE> expected(sizeof(CaptureOpenParams), 0);
  memset(&expected[4], 'p', 259);
  memcpy(&expected[268], &MEDIASUBTYPE_RGB24, 16);
  const int32_t size[2] = {kWidth, kHeight};
  memcpy(&expected[284], size, 8);
  memcpy(&expected[292], &MEDIASUBTYPE_PCM, 16);
  EXPECT_EQ(std::vector<BYTE>(params, params + sizeof(CaptureOpenParams)), expected);

  // A box is asked for in the one field after the audio subtype.
  component_.notifications = {Sample(Bytes(kFrameBytes, 1))};
  EXPECT_EQ(client_.Capture(longestPath.c_str(), buffer_.data(), kWidth, kHeight, kCaptureFrameFitBox), S_OK);
  const DWORD fit = kCaptureFrameFitBox;
  memcpy(&expected[308], &fit, 4);
  EXPECT_EQ(std::vector<BYTE>(params, params + sizeof(CaptureOpenParams)), expected);
}

TEST_F(FrameCaptureClientTest, OnlyTheFirstUsableSampleIsCopied) {
  // The first two samples cannot be used and must not end the search; the third is copied; the
  // fourth comes too late and must not overwrite it. Video samples are answered with 0 in each of
  // these cases.
  component_.notifications = {Sample(Bytes(kFrameBytes, 100), /*pointerFails=*/true), Sample({}),  // length 0
                              Sample(Bytes(kFrameBytes, 1)), Sample(Bytes(kFrameBytes, 50))};
  EXPECT_EQ(Capture(), S_OK);
  EXPECT_EQ(std::vector<BYTE>(buffer_.begin(), buffer_.begin() + kFrameBytes), Bytes(kFrameBytes, 1));
  EXPECT_EQ(component_.notificationResults, std::vector<int32_t>({0, 0, 0, 0}));
}

// The copy is limited by the smaller of sample and frame. A 5-byte sample leaves the other 27 of
// the 32 buffer bytes untouched, and a 32-byte sample is cut at 24, which leaves the guard of 8.
TEST_F(FrameCaptureClientTest, ShortAndLongSamples) {
  struct {
    const char* name;
    size_t sampleBytes;
    size_t copied;
  } const cases[] = {
      {"Short", 5, 5},
      {"Exact", kFrameBytes, kFrameBytes},
      {"Long", kFrameBytes + 8, kFrameBytes},
  };
  for (const auto& row : cases) {
    buffer_.assign(kFrameBytes + 8, kUntouched);
    component_.notifications = {Sample(Bytes(row.sampleBytes, 1))};
    component_.notificationResults.clear();
    EXPECT_EQ(Capture(), S_OK) << row.name;
    std::vector<BYTE> expected(kFrameBytes + 8, kUntouched);
    const std::vector<BYTE> sample = Bytes(row.copied, 1);
    std::copy(sample.begin(), sample.end(), expected.begin());
    EXPECT_EQ(buffer_, expected) << row.name;
  }
}

TEST_F(FrameCaptureClientTest, OtherKindsAnswerWhetherAFrameIsAwaited) {
  component_.notifications = {{2, 0, {}},
                              {kCaptureNotifyVideoSample, 0, {}},  // no sample in the record
                              {7, 1, Bytes(kFrameBytes, 9)},
                              Sample(Bytes(kFrameBytes, 1)),
                              {2, 0, {}}};
  EXPECT_EQ(Capture(), S_OK);
  // A notification that brings no video sample is answered with 1 while the frame is still awaited
  // and with 0 once it has been copied. The first three arrive before the usable sample, the last
  // one after it.
  EXPECT_EQ(component_.notificationResults, std::vector<int32_t>({1, 1, 1, 0, 0}));
  // The bytes delivered with kind 7 begin with 9, so a 1 here shows they were not taken for a
  // picture.
  EXPECT_EQ(buffer_[0], 1);
  EXPECT_EQ(FrameCaptureClient::OnCaptureNotification(nullptr), 0);
}

// The deadline counts from just before OpenSource: a slow open shortens the
// wait, and the capture still ends about three seconds after it began.
TEST_F(FrameCaptureClientTest, WaitThatNeverSucceedsEndsAtTheDeadline) {
  for (const int openDelayMs : {0, 1500}) {
    // A fresh component for each delay starts with an empty list of calls and takes the place of
    // the fixture's component in the server.
    ScriptedCapture component;
    component.waitNeverSucceeds = true;
    component.openDelay = std::chrono::milliseconds(openDelayMs);
    setObject_(&component);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Capture(), kFrameCaptureTimedOut) << openDelayMs;
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_GE(elapsedMs, 3000) << openDelayMs;
    // Counting from after a 1500 ms open would end near 4500 ms, well past this bound, while 700
    // ms remain for a slow machine.
    EXPECT_LE(elapsedMs, 3700) << openDelayMs;
    EXPECT_EQ(buffer_, std::vector<BYTE>(kFrameBytes + 8, kUntouched)) << openDelayMs;
    // A timeout still stops the run, reads the information and releases the component, just as a
    // success does.
    EXPECT_EQ(component.CallSequence(), "SetCallback OpenSource Run Wait Stop GetInfo Release")
        << openDelayMs;
  }
}

// A run that ends without a usable sample is a failure, never a success
// with a buffer that holds no picture.
TEST_F(FrameCaptureClientTest, NoUsableSampleIsAFailure) {
  // A failure reported for the last run is passed on as it is, such as E_FAIL. A success code,
  // S_OK or S_FALSE, becomes kFrameCaptureNoFrame when no sample was copied.
  struct {
    const char* name;
    std::vector<ScriptedNotification> notifications;
    HRESULT lastRunResult;
    HRESULT expected;
  } const cases[] = {
      {"NothingDelivered", {}, S_FALSE, kFrameCaptureNoFrame},
      {"RunFailed", {}, kFrameCaptureNoFrame, kFrameCaptureNoFrame},
      {"OtherKindsOnly", {{2, 0, {}}, {kCaptureNotifyVideoSample, 0, {}}}, S_OK, kFrameCaptureNoFrame},
      {"UnusableSamples", {Sample(Bytes(kFrameBytes, 1), /*pointerFails=*/true), Sample({})}, E_FAIL, E_FAIL},
  };
  for (const auto& row : cases) {
    ScriptedCapture component;
    component.notifications = row.notifications;
    component.lastRunResult = row.lastRunResult;
    setObject_(&component);
    EXPECT_EQ(Capture(), row.expected) << row.name;
    EXPECT_EQ(buffer_, std::vector<BYTE>(kFrameBytes + 8, kUntouched)) << row.name;
    EXPECT_EQ(component.CallSequence(), "SetCallback OpenSource Run Wait Stop GetInfo Release") << row.name;
  }
}

TEST_F(FrameCaptureClientTest, FailuresEndTheCaptureWithTheirResult) {
  // Stop follows once Run has been called, even if Run failed, but not when opening the source
  // failed. Release follows in each case, and GetInfo is not reached.
  struct {
    const char* name;
    HRESULT ScriptedCapture::*failing;
    HRESULT failure;
    const char* sequence;
  } const cases[] = {
      {"SetCallback", &ScriptedCapture::setCallbackResult, E_POINTER, "SetCallback Release"},
      {"OpenSource", &ScriptedCapture::openSourceResult, kFrameCaptureNotMedia,
       "SetCallback OpenSource Release"},
      {"Run", &ScriptedCapture::runResult, E_UNEXPECTED, "SetCallback OpenSource Run Stop Release"},
  };
  for (const auto& row : cases) {
    ScriptedCapture component;
    // The row names the result to change by a pointer to member; the component's other results
    // keep their defaults.
    component.*row.failing = row.failure;
    setObject_(&component);
    EXPECT_EQ(Capture(), row.failure) << row.name;
    EXPECT_EQ(component.CallSequence(), row.sequence) << row.name;
  }
}

// A cut path would name another file, which may exist.
TEST_F(FrameCaptureClientTest, PathThatDoesNotFitIsRefusedBeforeTheComponent) {
  // An unchanged count shows that the server was not even asked for a class factory, so the check
  // comes before any COM work.
  const int factories = factoryCount_();
  // 260 characters need 261 bytes with the terminator, one more than the field holds.
  for (const size_t length : {260u, 4096u}) {
    const std::string path(length, 'p');
    EXPECT_EQ(Capture(path.c_str()), FrameCaptureClient::kSourcePathTooLong) << length;
  }
  EXPECT_EQ(factoryCount_(), factories);
  EXPECT_TRUE(component_.calls.empty());
  EXPECT_EQ(buffer_, std::vector<BYTE>(kFrameBytes + 8, kUntouched));
}

TEST_F(FrameCaptureClientTest, NullDestinationCreatesNoComponent) {
  const int factories = factoryCount_();
  EXPECT_EQ(client_.Capture("clip.mp4", nullptr, kWidth, kHeight), E_INVALIDARG);
  EXPECT_EQ(factoryCount_(), factories);
  EXPECT_TRUE(component_.calls.empty());
}

TEST_F(FrameCaptureClientTest, UnregisteredComponent) {
  // Takes the place of the fixture's registry for this test, so COM finds no server and its error
  // comes back unchanged.
  TestRegistry empty("");
  EXPECT_EQ(Capture(), REGDB_E_CLASSNOTREG);
}

TEST(FrameCaptureDeadlineTest, CountsElapsedTimeAcrossTheTimersWrap) {
  struct {
    DWORD startMs;
    DWORD nowMs;
    bool passed;
  } const cases[] = {
      {1000, 4000, false},  // exactly the deadline: one more Wait
      {1000, 4001, true},
      // Started 256 ms before the timer wraps: a deadline of start + 3000
      // would lie past the wrap and count as passed at once.
      {0xFFFFFF00u, 0xFFFFFF10u, false},
      {0xFFFFFF00u, 0x00000100u, false},
      {0xFFFFFF00u, 0x00000C00u, true},  // 3328 ms
  };
  for (const auto& row : cases) {
    // The elapsed time is an unsigned difference, which stays right across the wrap: from
    // 0xFFFFFF00 to 0x00000100 is 256 + 256 = 512 ms, not yet 3000. A sum of start and 3000 would
    // be 0x00000AB8, and 0xFFFFFF10 would already look later than that.
    EXPECT_EQ(FrameCaptureClient::DeadlinePassed(row.startMs, row.nowMs), row.passed)
        << row.startMs << " " << row.nowMs;
  }
}

}  // namespace
