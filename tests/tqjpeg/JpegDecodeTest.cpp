// JpegDecode: reading through the input callback, handing out stripes, and
// refusing streams that are cut or damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/FrameCompare.h"
#include "tests/tqjpeg/JpegTestCodec.h"

using testsupport::MakeNaturalFrame;
using testsupport::PeakSignalToNoise;
using tqjpegtest::Decode;
using tqjpegtest::DecodeRun;
using tqjpegtest::Encode;
using tqjpegtest::EncodeSettings;

namespace {

// The check is EXPECT and not ASSERT because gtest's fatal assertions need a function that returns
// void. After a failed encode the caller still gets whatever bytes there were.
std::vector<uint8_t> EncodedFrame(int32_t width, int32_t height) {
  const auto run = Encode(MakeNaturalFrame(width, height), EncodeSettings{width, height});
  EXPECT_EQ(run.result, kTqJpegOk);
  return run.jpeg;
}

// 161x121 is a multiple of neither 8 nor 16, so the last blocks in both directions are only partly
// filled.
TEST(JpegDecode, GivesSizeBeforeFirstRegionAndStripesTopToBottom) {
  const DecodeRun run = Decode(EncodedFrame(161, 121));
  ASSERT_EQ(run.result, kTqJpegOk);
  EXPECT_TRUE(run.sizeKnownAtFirstRegion);
  // Tracks where the next stripe has to begin. Equality at each step rules out gaps, overlaps and
  // reordering, and the final 121 shows that no row is missing.
  int32_t nextRow = 0;
  for (const auto& region : run.regions) {
    EXPECT_EQ(region.x, 0);
    EXPECT_EQ(region.y, nextRow);
    EXPECT_EQ(region.columns, 161);
    // Rows may be padded, so the stride may exceed the 483 bytes that 161 pixels take.
    EXPECT_GE(region.stride, 161 * 3);
    nextRow += region.rows;
  }
  EXPECT_EQ(nextRow, 121);
}

TEST(JpegDecode, ByteByByteInputGivesTheSamePixels) {
  const std::vector<uint8_t> jpeg = EncodedFrame(48, 40);
  const DecodeRun whole = Decode(jpeg);
  // One byte per read splits every marker and two-byte length across input calls, so the decoder
  // has to resume in the middle of them.
  const DecodeRun trickled = Decode(jpeg, 1);
  ASSERT_EQ(whole.result, kTqJpegOk);
  ASSERT_EQ(trickled.result, kTqJpegOk);
  EXPECT_EQ(trickled.pixels, whole.pixels);
}

TEST(JpegDecode, TruncatedStreamsFail) {
  const std::vector<uint8_t> jpeg = EncodedFrame(64, 48);
  // The cuts leave nothing, the start marker alone, an end inside the header tables, half the
  // stream, and everything but the end marker. Even the last must fail, although all the scan data
  // is there.
  for (const size_t keep : {size_t{0}, size_t{2}, size_t{100}, jpeg.size() / 2, jpeg.size() - 2}) {
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + keep);
    EXPECT_EQ(Decode(cut).result, kTqJpegCodecError) << "kept " << keep << " bytes";
  }
}

TEST(JpegDecode, DamagedStreamsFail) {
  const std::vector<uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_EQ(Decode(notJpeg).result, kTqJpegCodecError);

  // Scan data replaced by marker-free noise: the entropy decoder runs out of
  // sense before the end-of-image marker.
  std::vector<uint8_t> jpeg = EncodedFrame(64, 48);
  // The loop stops short of the last two bytes, the end marker, so the failure comes from the scan
  // data and not from a cut stream.
  for (size_t i = jpeg.size() / 2; i + 2 < jpeg.size(); ++i) jpeg[i] = 0xFF;
  EXPECT_EQ(Decode(jpeg).result, kTqJpegCodecError);
}

TEST(JpegDecode, CallbackFailuresStopTheDecode) {
  const std::vector<uint8_t> jpeg = EncodedFrame(64, 48);
  // A failing input callback has a result of its own, distinct from the kTqJpegCodecError that a
  // stream ending early gives.
  EXPECT_EQ(Decode(jpeg, 4096, -1, 0).result, kTqJpegInputFailed);
  EXPECT_EQ(Decode(jpeg, 64, -1, 256).result, kTqJpegInputFailed);

  const DecodeRun refused = Decode(jpeg, 4096, 0);
  EXPECT_EQ(refused.result, kTqJpegOutputRefused);
  // The refused region is counted too, so a size of 1 means no output call followed the refusal.
  EXPECT_EQ(refused.regions.size(), 1u);
}

TEST(JpegDecode, RejectsOtherLayoutsAndNullCallbacks) {
  const std::vector<uint8_t> jpeg = EncodedFrame(8, 8);
  const auto output = [](const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, void*) -> int32_t {
    return 0;
  };
  const auto input = [](uint8_t*, int32_t, void*) -> int32_t { return 0; };
  // A sentinel: it must still be -7 at the end, which shows that rejected calls write no size.
  int32_t width = -7;
  // Each call breaks a single argument and keeps the others valid, so one missing check can't hide
  // behind another.
  EXPECT_EQ(JpegDecode(output, input, &width, nullptr, 4, kTqJpegLayoutBgr, nullptr), kTqJpegInvalidArgument);
  EXPECT_EQ(JpegDecode(output, input, &width, nullptr, 3, 66, nullptr), kTqJpegInvalidArgument);
  EXPECT_EQ(JpegDecode(nullptr, input, &width, nullptr, 3, 65, nullptr), kTqJpegInvalidArgument);
  EXPECT_EQ(JpegDecode(output, nullptr, &width, nullptr, 3, 65, nullptr), kTqJpegInvalidArgument);
  EXPECT_EQ(width, -7);
}

TEST(JpegDecode, NullSizePointersAreAllowed) {
  const std::vector<uint8_t> frame = MakeNaturalFrame(32, 24);
  const auto jpeg = Encode(frame, EncodeSettings{32, 24}).jpeg;
  // Both callbacks reach this through the opaque pointer, because lambdas that convert to plain
  // function pointers can't capture.
  struct Sink {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(32 * 24 * 3);
    const std::vector<uint8_t>* jpeg;
    size_t position = 0;
  } sink{.jpeg = &jpeg};
  const auto output = [](const uint8_t* source, int32_t stride, int32_t, int32_t y, int32_t columns,
                         int32_t rows, void* opaque) -> int32_t {
    auto* s = static_cast<Sink*>(opaque);
    // Copies row by row to drop any stride padding. The destination is packed at 32 * 3 = 96 bytes
    // a row, so row 2 of a stripe at y 16 starts at byte 18 * 96 = 1728.
    for (int32_t r = 0; r < rows; ++r)
      std::copy(source + r * stride, source + r * stride + columns * 3, s->pixels.begin() + (y + r) * 32 * 3);
    return 0;
  };
  const auto input = [](uint8_t* destination, int32_t capacity, void* opaque) -> int32_t {
    auto* s = static_cast<Sink*>(opaque);
    // Once the stream is used up this is 0, which tells the decoder that the input has ended.
    const size_t count = std::min(static_cast<size_t>(capacity), s->jpeg->size() - s->position);
    std::copy(s->jpeg->begin() + s->position, s->jpeg->begin() + s->position + count, destination);
    s->position += count;
    return static_cast<int32_t>(count);
  };
  EXPECT_EQ(JpegDecode(output, input, nullptr, nullptr, 3, 65, &sink), kTqJpegOk);
  EXPECT_GE(PeakSignalToNoise(sink.pixels, frame), 25);
}

}  // namespace
