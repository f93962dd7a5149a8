// Scripted codec for the size-fitting tests; see FakeCodec.h.
#include "tests/modules/FakeCodec.h"

#include <algorithm>
#include <vector>

#include "tqjpeg/TqJpeg.h"

#if defined(_WIN32)
#define TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The script and the log are plain vectors without a lock, so the controls and the encode calls
// must run one at a time.
std::vector<int32_t> outputSizes;
std::vector<FakeEncodeCall> calls;

// With the script {5000, 3000}, call 0 gets 5000 and calls 1, 2 and later get 3000. The empty
// script is answered first, because size() - 1 would wrap around there.
int32_t ScriptedSize(size_t call) {
  if (outputSizes.empty()) return 0;
  return outputSizes[std::min(call, outputSizes.size() - 1)];
}

}  // namespace

TEST_EXPORT void FakeCodecScript(const int32_t* sizes, int32_t count) {
  outputSizes.assign(sizes, sizes + count);
  calls.clear();
}

TEST_EXPORT int32_t FakeCodecCallCount() { return static_cast<int32_t>(calls.size()); }

TEST_EXPORT bool FakeCodecCall(int32_t call, FakeEncodeCall* recorded) {
  if (call < 0 || static_cast<size_t>(call) >= calls.size()) return false;
  *recorded = calls[call];
  return true;
}

TEST_EXPORT int32_t JpegEncode(JpegEncodeOutputFunction output, JpegEncodeInputFunction, int32_t frameWidth,
                               int32_t frameHeight, int32_t regionX, int32_t regionY, int32_t regionWidth,
                               int32_t regionHeight, int32_t bytesPerPixel, int32_t layout, int32_t scale,
                               int32_t reserved1, int32_t reserved2, int32_t reserved3, void* context) {
  // Must come before the push_back: until then the log's length is this call's 0-based index.
  const int32_t size = ScriptedSize(calls.size());
  calls.push_back({{frameWidth, frameHeight, regionX, regionY, regionWidth, regionHeight, bytesPerPixel,
                    layout, scale, reserved1, reserved2, reserved3},
                   context != nullptr});
  std::vector<uint8_t> chunk(kFakeChunkBytes);
  // A size of 2500 goes out as 1000, 1000 and 500 bytes. A size of zero or less sends nothing and
  // still succeeds.
  for (int32_t done = 0; done < size;) {
    const int32_t length = std::min(kFakeChunkBytes, size - done);
    // The pattern follows the offset in the whole output, not in the chunk: byte 1000 is 232 (1000
    // modulo 256).
    for (int32_t i = 0; i < length; ++i) chunk[i] = static_cast<uint8_t>(done + i);
    if (output(chunk.data(), length, context) < length) return kTqJpegOutputRefused;
    done += length;
  }
  return kTqJpegOk;
}

TEST_EXPORT int32_t JpegDecode(JpegDecodeOutputFunction, JpegDecodeInputFunction, int32_t*, int32_t*, int32_t,
                               int32_t, void*) {
  return kTqJpegCodecError;
}
