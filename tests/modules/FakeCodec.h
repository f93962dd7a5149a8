// The scripted codec module libthumbtest_fakecodec.so: exports JpegEncode
// and JpegDecode with the codec's signatures, plus controls for the tests.
// Call k of JpegEncode writes outputSizes[k] bytes (the last size repeats
// for later calls) through the output callback in chunks of kFakeChunkBytes,
// and fails with kTqJpegOutputRefused as soon as the callback takes less.
#pragma once

#include <cstdint>

inline constexpr int32_t kFakeChunkBytes = 1000;
inline constexpr int kFakeMaxRecordedCalls = 64;

// Arguments 3 to 14 of one JpegEncode call, in their order.
struct FakeEncodeCall {
  int32_t arguments[12];
  bool hadContext;
};

// Sets the script and forgets the calls recorded so far.
typedef void (*FakeCodecScriptFunction)(const int32_t* outputSizes, int32_t count);
typedef int32_t (*FakeCodecCallCountFunction)();
// The recorded call number `call` (0-based); false when there is none.
typedef bool (*FakeCodecCallFunction)(int32_t call, FakeEncodeCall* recorded);
