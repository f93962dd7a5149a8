// The thumbnail of a video handed over as a stream, on arbitrary bytes: the
// reader over the client's stream, the allow list of containers, the probe,
// the choice and decoding of the frame, its fitting into the box and its
// scaling. Whatever the bytes, the capture ends with a result within its
// budget, never with a crash, a read outside a buffer or a file opened.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "framecapture/StreamThumbnail.h"
#include "tests/support/MemorySourceStream.h"

namespace {

// A small box keeps the scaling cheap; the fitting is the same at any size.
constexpr int kLongestSide = 96;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  framecapture::FittedFrame frame;
  // Any result will do: what must hold is that there is one.
  const HRESULT result =
      framecapture::CaptureFittedFrame(std::make_unique<testsupport::MemorySourceStream>(
                                           std::string(reinterpret_cast<const char*>(data), size)),
                                       kLongestSide, &frame);
  if (SUCCEEDED(result) && frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height * 3)
    __builtin_trap();
  return 0;
}
