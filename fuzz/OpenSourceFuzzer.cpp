// The frame-capture component's open of a source on arbitrary bytes: its own
// reader over the one file, the allow list of containers, the probe and the
// decoder's set-up. Whatever the bytes, the open ends with a result within
// the capture's budget, never with a crash, a read outside a buffer or a
// file opened by name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

#include "framecapture/SourceInterrupt.h"
#include "framecapture/VideoSource.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The component's own budget for opening and the first run.
constexpr std::chrono::milliseconds kOpenBudget{3000};

const fuzzsupport::ScratchFile& Source() {
  static const fuzzsupport::ScratchFile file("open_source");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Source().Write(data, size)) return 0;
  framecapture::SourceInterrupt interrupt;
  interrupt.Restart(kOpenBudget);
  std::unique_ptr<framecapture::VideoSource> source;
  // Any result will do: what must hold is that there is one.
  if (SUCCEEDED(framecapture::VideoSource::Open(Source().Path(), &interrupt, &source))) {
    (void)source->SourceWidth();
    (void)source->SourceHeight();
    (void)source->DurationInMicroseconds();
  }
  source.reset();
  Source().Remove();
  return 0;
}
