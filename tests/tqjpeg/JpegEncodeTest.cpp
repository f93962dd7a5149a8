// JpegEncode: what it asks for, what it delivers, and how the scale and a
// refusing output callback steer it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/FrameCompare.h"
#include "tests/tqjpeg/JpegTestCodec.h"

using testsupport::MakeNaturalFrame;
using testsupport::PeakSignalToNoise;
using tqjpegtest::Decode;
using tqjpegtest::Encode;
using tqjpegtest::EncodeRun;
using tqjpegtest::EncodeSettings;

namespace {

// Runs of equal size are meant to differ in scale alone; the comparisons of tables and file sizes
// below rest on that.
EncodeRun EncodeFrame(int32_t width, int32_t height, int32_t scale) {
  EncodeSettings settings{width, height};
  settings.scale = scale;
  return Encode(MakeNaturalFrame(width, height), settings);
}

// minimumPsnr is the lowest acceptable likeness to the source frame, in decibels; higher means
// closer.
struct SizeCase {
  int32_t width, height, scale;
  double minimumPsnr;
};

// "160x120Scale2": the size and scale say which frame a case encodes.
std::string SizeCaseName(const SizeCase& size) {
  // Also used as the gtest name, so it must stay free of punctuation and differ between cases.
  return std::to_string(size.width) + "x" + std::to_string(size.height) + "Scale" +
         std::to_string(size.scale);
}
void PrintTo(const SizeCase& size, std::ostream* out) { *out << SizeCaseName(size); }

class RoundTrip : public testing::TestWithParam<SizeCase> {};

TEST_P(RoundTrip, DecodesToTheFrameWithinJpegError) {
  const SizeCase& size = GetParam();
  const std::vector<uint8_t> frame = MakeNaturalFrame(size.width, size.height);
  EncodeSettings settings{size.width, size.height};
  settings.scale = size.scale;
  const EncodeRun encoded = Encode(frame, settings);
  // Fatal, because decoding a failed encode would only add misleading failures.
  ASSERT_EQ(encoded.result, kTqJpegOk);

  const auto decoded = Decode(encoded.jpeg);
  ASSERT_EQ(decoded.result, kTqJpegOk);
  EXPECT_EQ(decoded.width, size.width);
  EXPECT_EQ(decoded.height, size.height);
  EXPECT_GE(PeakSignalToNoise(decoded.pixels, frame), size.minimumPsnr);
}

// The floors leave about 1 dB below what 4:2:0 coding of the synthetic frame
// gives; tiny frames are mostly colour edges, which chroma subsampling blurs.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         testing::Values(SizeCase{160, 120, 2, 32}, SizeCase{160, 120, 100, 27},
                                         SizeCase{161, 121, 2, 32}, SizeCase{1, 1, 2, 40},
                                         SizeCase{17, 9, 2, 21}, SizeCase{640, 480, 227, 28}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return SizeCaseName(info.param);
                         });

// 4:2:0 coding works in units of 16 rows, hence the upper limit on a request. A height of 121
// therefore takes at least eight requests, since seven cover no more than 112 rows.
TEST(JpegEncode, AsksForFullWidthStripesCoveringEveryRowOnce) {
  // The sizes cover partial units at both edges, a single pixel, and a height of exactly one
  // 16-row unit.
  for (const auto& [width, height] : {std::pair{161, 121}, std::pair{1, 1}, std::pair{33, 16}}) {
    const EncodeRun run = EncodeFrame(width, height, 2);
    ASSERT_EQ(run.result, kTqJpegOk);
    int32_t nextRow = 0;
    for (const auto& request : run.requests) {
      EXPECT_EQ(request.x, 0);
      // Together with the sum at the end, this shows that each row is requested once and in order.
      EXPECT_EQ(request.y, nextRow);
      EXPECT_EQ(request.columns, width);
      EXPECT_GE(request.rows, 1);
      EXPECT_LE(request.rows, 16);
      EXPECT_GE(request.stride, width * 3);
      nextRow += request.rows;
    }
    EXPECT_EQ(nextRow, height) << width << "x" << height;
  }
}

TEST(JpegEncode, RegionOfTheFrameBecomesTheImage) {
  const std::vector<uint8_t> frame = MakeNaturalFrame(200, 150);
  // Frame size first, then the region: origin 30,20 and size 101x77. The odd size and the offset
  // keep the region off block boundaries.
  EncodeSettings settings{200, 150, 30, 20, 101, 77};
  const EncodeRun run = Encode(frame, settings);
  ASSERT_EQ(run.result, kTqJpegOk);
  for (const auto& request : run.requests) {
    // Requests are in frame coordinates, not relative to the region, so x stays 30 and no row
    // reaches past 97.
    EXPECT_EQ(request.x, 30);
    EXPECT_LE(request.y + request.rows, 20 + 77);
  }

  // The same region cut out by hand. Its first byte is at (20 * 200 + 30) * 3 = 12090, and each
  // row adds 303 bytes.
  std::vector<uint8_t> expected;
  for (int y = 20; y < 20 + 77; ++y)
    expected.insert(expected.end(), frame.begin() + (y * 200 + 30) * 3,
                    frame.begin() + (y * 200 + 30 + 101) * 3);
  const auto decoded = Decode(run.jpeg);
  ASSERT_EQ(decoded.result, kTqJpegOk);
  EXPECT_EQ(decoded.width, 101);
  EXPECT_EQ(decoded.height, 77);
  EXPECT_GE(PeakSignalToNoise(decoded.pixels, expected), 30);
}

// The stream is baseline (SOF0, no progressive SOF2) with luma sampled 2x2
// against chroma 1x1, i.e. 4:2:0.
TEST(JpegEncode, WritesBaselineFourTwoZero) {
  const EncodeRun run = EncodeFrame(160, 120, 27);
  ASSERT_EQ(run.result, kTqJpegOk);
  const std::vector<uint8_t>& jpeg = run.jpeg;
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  // 0 stands for "not found", which is unambiguous because the search starts after the two-byte
  // start marker.
  size_t frameHeader = 0;
  for (size_t i = 2; i + 1 < jpeg.size() && frameHeader == 0; ++i) {
    ASSERT_FALSE(jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) << "progressive frame header";
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) frameHeader = i;
  }
  ASSERT_NE(frameHeader, 0u);
  // A baseline frame header with three components takes 19 bytes: the marker's 2 and a segment of
  // 17.
  ASSERT_LT(frameHeader + 19, jpeg.size());
  // Skips the marker and the two length bytes, so that index 0 is the sample precision.
  const uint8_t* sof = &jpeg[frameHeader + 4];
  EXPECT_EQ(sof[0], 8);                    // sample precision
  // Sizes are stored high byte first: 120 is 0x00 0x78.
  EXPECT_EQ((sof[1] << 8) | sof[2], 120);  // lines
  EXPECT_EQ((sof[3] << 8) | sof[4], 160);  // samples per line
  EXPECT_EQ(sof[5], 3);                    // components
  // Each component takes three bytes (identifier, sampling factors, table number) starting at
  // index 6, which puts the sampling factors at 7, 10 and 13. The high half of the byte is
  // horizontal and the low half vertical.
  EXPECT_EQ(sof[7], 0x22);                 // Y: 2x2
  EXPECT_EQ(sof[10], 0x11);                // Cb: 1x1
  EXPECT_EQ(sof[13], 0x11);                // Cr: 1x1
}

// The quantization tables of a stream, in the order of their DQT segments.
std::vector<uint8_t> QuantizationTables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> entries;
  size_t i = 2;
  // Walks from segment to segment and stops at the start-of-scan marker 0xDA, because the data
  // after it isn't divided into segments with lengths. An empty stream fails the first condition
  // and gives no entries, which the caller's size check then reports.
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    // The length counts its own two bytes but not the marker, hence the step of 2 + length to the
    // next segment.
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    // One segment may hold several tables, each one byte of precision and number followed by 64
    // entries. A length of 67 holds exactly one table (2 + 65), and 132 holds two. The leading
    // byte is left out of the result.
    if (jpeg[i + 1] == 0xDB)
      for (size_t table = i + 4; table + 65 <= i + 2 + length; table += 65)
        entries.insert(entries.end(), jpeg.begin() + table + 1, jpeg.begin() + table + 65);
    i += 2 + length;
  }
  return entries;
}

// The guarantee behind the size fitting: a larger scale never selects a
// finer quantizer, entry by entry. The DC entries follow the documented
// percentage: 16 (luma) and 17 (chroma) in the standard tables.
TEST(JpegEncode, LargerScaleNeverGivesFinerTables) {
  // Every scale up to 300, then a few larger ones up to 5000. The order must be ascending, since
  // each table is compared with the one before.
  std::vector<int32_t> scales;
  for (int32_t scale = 1; scale <= 300; ++scale) scales.push_back(scale);
  for (const int32_t scale : {777, 1500, 2550, 5000}) scales.push_back(scale);
  std::vector<uint8_t> previous;
  for (const int32_t scale : scales) {
    const std::vector<uint8_t> tables = QuantizationTables(EncodeFrame(16, 16, scale).jpeg);
    // Two tables of 64 entries: luma starts at index 0 and chroma at index 64. The fixed size also
    // keeps the indexing below in range.
    ASSERT_EQ(tables.size(), 128u) << "scale " << scale;
    // Rounded percentage, limited to what a baseline table entry can hold. For entry 16, scale 50
    // gives 850 / 100 = 8, scale 1 gives 66 / 100 = 0 and is raised to 1, and scale 5000 gives 800
    // and is cut to 255.
    const auto percentOf = [scale](int entry) { return std::clamp((entry * scale + 50) / 100, 1, 255); };
    EXPECT_EQ(tables[0], percentOf(16)) << "scale " << scale;
    EXPECT_EQ(tables[64], percentOf(17)) << "scale " << scale;
    // previous is empty at the first scale, so the comparison starts with the second.
    for (size_t i = 0; i < previous.size(); ++i)
      ASSERT_GE(tables[i], previous[i]) << "entry " << i << " at scale " << scale;
    previous = tables;
  }
}

// Every step the size fitting takes (the scale up by 25) from any start in
// 2..202 gives no larger file on frames with texture. Steps of 1 are not
// held to this: where the tables barely change, rounding of the DC
// differences and byte stuffing move the size by a few bytes either way.
TEST(JpegEncode, EachFittingStepGivesNoLargerFile) {
  for (const uint32_t seed : {1u, 3u, 7u}) {
    const std::vector<uint8_t> frame = MakeNaturalFrame(160, 120, seed);
    // Indexed directly by scale up to 227, which is 202 + 25; entries 0 and 1 stay unused.
    std::vector<size_t> sizes(228);
    for (int32_t scale = 2; scale <= 227; ++scale) {
      EncodeSettings settings{160, 120};
      settings.scale = scale;
      const EncodeRun run = Encode(frame, settings);
      ASSERT_EQ(run.result, kTqJpegOk) << "scale " << scale;
      sizes[scale] = run.jpeg.size();
    }
    for (int32_t scale = 2; scale + 25 <= 227; ++scale)
      EXPECT_LE(sizes[scale + 25], sizes[scale]) << "from scale " << scale << ", seed " << seed;
    // From scale 2 the path is 2, 27, 52 and so on up to 227. Along these nine steps the file must
    // really shrink, not just stay the same size.
    for (int32_t scale = 2; scale + 25 <= 227; scale += 25)
      EXPECT_LT(sizes[scale + 25], sizes[scale]) << "from scale " << scale << ", seed " << seed;
  }
}

// File size stands in for the scale in effect: out-of-range values must give the same size as the
// nearest limit, 1 or 5000.
TEST(JpegEncode, ScaleIsClampedToItsRange) {
  const auto sizeAt = [](int32_t scale) { return EncodeFrame(160, 120, scale).jpeg.size(); };
  EXPECT_EQ(sizeAt(0), sizeAt(1));
  EXPECT_EQ(sizeAt(-40), sizeAt(1));
  EXPECT_EQ(sizeAt(5000), sizeAt(90000));
  // Without these two checks the equalities above would also hold for an encoder that ignores the
  // scale.
  EXPECT_GT(sizeAt(1), sizeAt(100));
  EXPECT_GT(sizeAt(100), sizeAt(5000));
}

// The budget is a function because the full size is known only after a first, unrestricted encode.
struct RefusalCase {
  const char* name;
  // Given the full stream's size: how many bytes the callback accepts in all.
  int64_t (*budget)(size_t fullSize);
  bool partialChunk;  // take part of the chunk that overflows instead of nothing
};
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class OutputRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(OutputRefusal, StopsAtOnceWithFailure) {
  const std::vector<uint8_t> frame = MakeNaturalFrame(320, 240);
  EncodeSettings settings{320, 240};
  const EncodeRun whole = Encode(frame, settings);
  ASSERT_EQ(whole.result, kTqJpegOk);
  // More than 12288 bytes, so that the fixed budgets of 5000 and 6000 run out well before the end
  // of the stream.
  ASSERT_GT(whole.jpeg.size(), 3 * 4096u) << "the stream should span several chunks";

  const RefusalCase& refusal = GetParam();
  const int64_t budget = refusal.budget(whole.jpeg.size());
  // Returning the full length accepts a chunk; anything less is a refusal. With chunks of 4096
  // bytes and a budget of 6000, the first is taken whole, and the second gets 6000 - 4096 = 1904
  // if partialChunk is set and 0 otherwise.
  settings.output = [&](size_t taken, int32_t length) -> int32_t {
    if (static_cast<int64_t>(taken) + length <= budget) return length;
    return refusal.partialChunk ? static_cast<int32_t>(budget - static_cast<int64_t>(taken)) : 0;
  };
  const EncodeRun cut = Encode(frame, settings);
  EXPECT_EQ(cut.result, kTqJpegOutputRefused);
  // After a refusal the encoder must not call the output again, not even to flush what it has
  // buffered or to write the end marker.
  EXPECT_EQ(cut.outputCallsAfterRefusal, 0);
  EXPECT_LE(static_cast<int64_t>(cut.jpeg.size()), budget);
}

// LastByte falls one byte short of the full size, so the refusal comes only with the final chunk
// and must still be reported as a failure.
INSTANTIATE_TEST_SUITE_P(
    Budgets, OutputRefusal,
    testing::Values(RefusalCase{"FirstChunk", [](size_t) -> int64_t { return 0; }, false},
                    RefusalCase{"MiddleChunk", [](size_t) -> int64_t { return 5000; }, false},
                    RefusalCase{"LastByte", [](size_t n) { return static_cast<int64_t>(n) - 1; }, false},
                    RefusalCase{"PartOfAChunk", [](size_t) -> int64_t { return 6000; }, true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The counterpart of the LastByte case: a limit equal to the full size must not count as a
// refusal.
TEST(JpegEncode, ExactlyFittingOutputSucceeds) {
  const std::vector<uint8_t> frame = MakeNaturalFrame(320, 240);
  EncodeSettings settings{320, 240};
  const size_t fullSize = Encode(frame, settings).jpeg.size();
  settings.output = [&](size_t taken, int32_t length) -> int32_t {
    return taken + length <= fullSize ? length : 0;
  };
  const EncodeRun run = Encode(frame, settings);
  EXPECT_EQ(run.result, kTqJpegOk);
  EXPECT_EQ(run.jpeg.size(), fullSize);
}

TEST(JpegEncode, InputFailureStopsTheEncode) {
  EncodeSettings settings{64, 64};
  settings.inputResult = 1;
  const EncodeRun run = Encode(MakeNaturalFrame(64, 64), settings);
  EXPECT_EQ(run.result, kTqJpegInputFailed);
  // 64 rows need at least four requests of up to 16, so a single one shows that the encoder
  // stopped at the first failure.
  EXPECT_EQ(run.requests.size(), 1u);
}

struct InvalidCase {
  const char* name;
  EncodeSettings settings;
};
void PrintTo(const InvalidCase& row, std::ostream* out) { *out << row.name; }

class InvalidEncode : public testing::TestWithParam<InvalidCase> {};

// Empty requests and an empty stream show that the arguments are checked before the encoder reads
// or writes anything. The TooWide case depends on this, as its settings describe far more pixels
// than the 16x16 frame holds.
TEST_P(InvalidEncode, FailsBeforeAnyCallback) {
  const InvalidCase& invalid = GetParam();
  const std::vector<uint8_t> frame = MakeNaturalFrame(16, 16);
  const EncodeRun run = Encode(frame, invalid.settings);
  EXPECT_EQ(run.result, kTqJpegInvalidArgument);
  EXPECT_TRUE(run.requests.empty());
  EXPECT_TRUE(run.jpeg.empty());
}

// Starts from settings that fit the 16x16 frame and lets the case spoil them, so each case states
// only what is wrong with it. Taking a plain function pointer limits the lambdas to ones without
// captures.
EncodeSettings With(void (*change)(EncodeSettings&)) {
  EncodeSettings settings{16, 16};
  change(settings);
  return settings;
}

// TooWide is one past the 65500 that libjpeg accepts for a side. It widens the region along with
// the frame, so that the size is the only thing wrong.
INSTANTIATE_TEST_SUITE_P(
    Arguments, InvalidEncode,
    testing::Values(InvalidCase{"FourBytesPerPixel", With([](EncodeSettings& s) { s.bytesPerPixel = 4; })},
                    InvalidCase{"OtherLayout", With([](EncodeSettings& s) { s.layout = 66; })},
                    InvalidCase{"ZeroWidth", With([](EncodeSettings& s) { s.frameWidth = 0; })},
                    InvalidCase{"NegativeHeight", With([](EncodeSettings& s) { s.frameHeight = -1; })},
                    InvalidCase{"TooWide",
                                With([](EncodeSettings& s) { s.frameWidth = s.regionWidth = 65501; })},
                    InvalidCase{"EmptyRegion", With([](EncodeSettings& s) { s.regionWidth = 0; })},
                    InvalidCase{"RegionPastRight", With([](EncodeSettings& s) {
                                  // 1 + 16 = 17, one column past the frame.
                                  s.regionX = 1;
                                  s.regionWidth = 16;
                                })},
                    InvalidCase{"RegionPastBottom", With([](EncodeSettings& s) {
                                  // 10 + 7 = 17, one row past the frame.
                                  s.regionY = 10;
                                  s.regionHeight = 7;
                                })},
                    InvalidCase{"NegativeOrigin", With([](EncodeSettings& s) {
                                  // The right edge, -1 + 4 = 3, lies inside the frame, so only a
                                  // check of the origin itself can reject this.
                                  s.regionX = -1;
                                  s.regionWidth = 4;
                                })},
                    InvalidCase{"WrappingRegion", With([](EncodeSettings& s) {
                                  // 8 + INT32_MAX doesn't fit in 32 bits. A check that adds the
                                  // two in int32_t could wrap to a negative edge and accept the
                                  // region.
                                  s.regionX = 8;
                                  s.regionWidth = INT32_MAX;
                                })}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// Both callbacks would work if called and the other arguments are valid, so the null pointer is
// the only reason to reject either call.
TEST(JpegEncode, NullCallbacksAreRejected) {
  int context = 0;
  const auto output = [](const uint8_t*, int32_t length, void*) -> int32_t { return length; };
  const auto input = [](uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, void*) -> int32_t {
    return 0;
  };
  EXPECT_EQ(JpegEncode(nullptr, input, 8, 8, 0, 0, 8, 8, 3, 65, 2, 0, 0, 0, &context),
            kTqJpegInvalidArgument);
  EXPECT_EQ(JpegEncode(output, nullptr, 8, 8, 0, 0, 8, 8, 3, 65, 2, 0, 0, 0, &context),
            kTqJpegInvalidArgument);
}

}  // namespace
