#include "tests/tqjpeg/JpegTestCodec.h"

#include <algorithm>
#include <cstring>

namespace tqjpegtest {

namespace {

struct EncodeContext {
  const std::vector<uint8_t>* frame;
  const EncodeSettings* settings;
  EncodeRun* run;
  bool refused = false;
};

int32_t TakeChunk(const uint8_t* data, int32_t length, void* opaque) {
  auto* context = static_cast<EncodeContext*>(opaque);
  if (context->refused) ++context->run->outputCallsAfterRefusal;
  std::vector<uint8_t>& jpeg = context->run->jpeg;
  const int32_t taken = context->settings->output ? context->settings->output(jpeg.size(), length) : length;
  jpeg.insert(jpeg.end(), data, data + std::clamp(taken, 0, length));
  if (taken < length) context->refused = true;
  return taken;
}

int32_t CopyRegion(uint8_t* destination, int32_t stride, int32_t x, int32_t y, int32_t columns, int32_t rows,
                   void* opaque) {
  auto* context = static_cast<EncodeContext*>(opaque);
  context->run->requests.push_back({x, y, columns, rows, stride});
  const int32_t frameWidth = context->settings->frameWidth;
  const int32_t frameHeight = context->settings->frameHeight;
  columns = std::min(columns, frameWidth - x);
  rows = std::min(rows, frameHeight - y);
  for (int32_t r = 0; r < rows; ++r)
    memcpy(destination + static_cast<size_t>(r) * stride,
           context->frame->data() + (static_cast<size_t>(y + r) * frameWidth + x) * 3,
           static_cast<size_t>(std::max(columns, 0)) * 3);
  return context->settings->inputResult;
}

struct DecodeContext {
  const std::vector<uint8_t>* jpeg;
  size_t position = 0;
  int32_t chunkBytes;
  int refuseAtRegion;
  int64_t failReadAfter;
  DecodeRun* run;
};

int32_t GiveBytes(uint8_t* destination, int32_t capacity, void* opaque) {
  auto* context = static_cast<DecodeContext*>(opaque);
  if (context->failReadAfter >= 0 && static_cast<int64_t>(context->position) >= context->failReadAfter)
    return -1;
  const size_t count = std::min({static_cast<size_t>(capacity), static_cast<size_t>(context->chunkBytes),
                                 context->jpeg->size() - context->position});
  if (count > 0) memcpy(destination, context->jpeg->data() + context->position, count);
  context->position += count;
  return static_cast<int32_t>(count);
}

int32_t StoreRegion(const uint8_t* source, int32_t stride, int32_t x, int32_t y, int32_t columns,
                    int32_t rows, void* opaque) {
  auto* context = static_cast<DecodeContext*>(opaque);
  DecodeRun& run = *context->run;
  if (run.regions.empty()) {
    // The decoder writes the size straight into the run, so this tells whether it did so before
    // handing out pixels. The buffer can be allocated only from here on.
    run.sizeKnownAtFirstRegion = run.width > 0 && run.height > 0;
    run.pixels.assign(static_cast<size_t>(std::max(run.width, 0)) * std::max(run.height, 0) * 3, 0);
  }
  run.regions.push_back({x, y, columns, rows, stride});
  // Regions count from 0, so the default of -1 in the tests' sense of "no refusal" is matched by
  // no region. The refused one is recorded but its pixels aren't copied.
  if (static_cast<int>(run.regions.size()) - 1 == context->refuseAtRegion) return 1;
  for (int32_t r = 0; r < rows; ++r)
    memcpy(&run.pixels[(static_cast<size_t>(y + r) * run.width + x) * 3],
           source + static_cast<size_t>(r) * stride, static_cast<size_t>(columns) * 3);
  return 0;
}

}  // namespace

EncodeRun Encode(const std::vector<uint8_t>& frame, const EncodeSettings& settings) {
  EncodeRun run;
  EncodeContext context{&frame, &settings, &run};
  const int32_t regionWidth = settings.regionWidth < 0 ? settings.frameWidth : settings.regionWidth;
  const int32_t regionHeight = settings.regionHeight < 0 ? settings.frameHeight : settings.regionHeight;
  run.result = JpegEncode(TakeChunk, CopyRegion, settings.frameWidth, settings.frameHeight, settings.regionX,
                          settings.regionY, regionWidth, regionHeight, settings.bytesPerPixel,
                          settings.layout, settings.scale, 0, 0, 0, &context);
  return run;
}

DecodeRun Decode(const std::vector<uint8_t>& jpeg, int32_t chunkBytes, int refuseAtRegion,
                 int64_t failReadAfter) {
  DecodeRun run;
  DecodeContext context{&jpeg, 0, chunkBytes, refuseAtRegion, failReadAfter, &run};
  run.result = JpegDecode(StoreRegion, GiveBytes, &run.width, &run.height, kTqJpegBytesPerPixel,
                          kTqJpegLayoutBgr, &context);
  return run;
}

}  // namespace tqjpegtest
