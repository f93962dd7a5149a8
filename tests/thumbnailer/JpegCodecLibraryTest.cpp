/*
 * Tests JpegCodecLibrary at three levels. A scripted codec module returns chosen output sizes and
 * records its arguments, which shows how EncodeToSize steps the scale until the stream fits. The
 * input and output callbacks are then called directly with blocks and chunks that reach past the
 * frame or the buffer. Finally the real codec encodes a synthetic picture, its own decoder reads
 * the stream back through ReadJpeg and StorePixels, and Psnr measures how close the result is.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "stillframe/JpegCodecLibrary.h"
#include "tests/modules/FakeCodec.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

template <typename Function>
Function Bind(HMODULE module, const char* name) {
  // The cast goes by way of void (*)(), since GCC warns about a direct cast between unlike
  // function types but accepts this one as a step between.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// One encoding to a size limit: what the codec is scripted to produce, and the attempts and result
// that must follow.
struct FitCase {
  const char* name;
  std::vector<int32_t> outputSizes;  // per attempt; the last one repeats
  int32_t maxsize;
  int32_t quant;
  int32_t expected;
  std::vector<int32_t> scales;  // of the attempts made
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

// Each further attempt raises the scale by 25, and the tenth is the last: from 2 that is 2 + 9 *
// 25 = 227. An output of exactly maxsize fits, and a size of 0 counts as a failed attempt. At the
// largest int32_t the scale stays where it is, because adding 25 would overflow.
const FitCase kFitCases[] = {
    {"FitsFirst", {5000}, 16000, 2, 5000, {2}},
    {"NeedsSeveral", {20000, 17000, 16000}, 16000, 2, 16000, {2, 27, 52}},
    {"ExactlyMaxsize", {16000}, 16000, 2, 16000, {2}},
    {"OneByteOver", {16001, 900}, 16000, 2, 900, {2, 27}},
    {"NeverFits", {20000}, 16000, 2, 0, {2, 27, 52, 77, 102, 127, 152, 177, 202, 227}},
    {"EmptyOutputIsNoJpeg", {0}, 16000, 5, 0, {5, 30, 55, 80, 105, 130, 155, 180, 205, 230}},
    {"HugeQuantStaysAtTheLargestScale",
     {20000, 10},
     16000,
     std::numeric_limits<int32_t>::max(),
     10,
     {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}},
};

// The scripted codec module, bound by the codec library the way the real
// one is, and its controls.
class EncodeToSizeTest : public testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override {
    // The codec member has already loaded this module by name. Loading it again gives the same
    // instance, so a script set through these functions governs the codec under test.
    controls_ = LoadLibraryA("thumbtest_fakecodec.dll");
    ASSERT_NE(controls_, nullptr);
    script_ = Bind<FakeCodecScriptFunction>(controls_, "FakeCodecScript");
    callCount_ = Bind<FakeCodecCallCountFunction>(controls_, "FakeCodecCallCount");
    call_ = Bind<FakeCodecCallFunction>(controls_, "FakeCodecCall");
    ASSERT_NE(codec_.Module(), nullptr);
  }
  // Gives back the reference taken in SetUp. The codec member still holds its own until it is
  // destroyed after this.
  void TearDown() override { FreeLibrary(controls_); }

  JpegCodecLibrary codec_{"thumbtest_fakecodec.dll"};
  HMODULE controls_ = nullptr;
  FakeCodecScriptFunction script_ = nullptr;
  FakeCodecCallCountFunction callCount_ = nullptr;
  FakeCodecCallFunction call_ = nullptr;
  std::vector<BYTE> frame_ = std::vector<BYTE>(kWidth * kHeight * 3, 0x40);
};

TEST_P(EncodeToSizeTest, StepsTheScaleUntilTheOutputFits) {
  const FitCase& row = GetParam();
  script_(row.outputSizes.data(), static_cast<int32_t>(row.outputSizes.size()));
  // Exactly as large as the limit, so the codec library has no spare room to rely on.
  std::vector<BYTE> output(row.maxsize);
  EXPECT_EQ(codec_.EncodeToSize(frame_.data(), output.data(), kWidth, kHeight, 24, row.maxsize, row.quant),
            row.expected);
  // Fatal, because the loop below uses the call number as an index into the row's scales.
  ASSERT_EQ(callCount_(), static_cast<int32_t>(row.scales.size()));
  for (int32_t i = 0; i < callCount_(); ++i) {
    FakeEncodeCall recorded;
    ASSERT_TRUE(call_(i, &recorded));
    const std::vector<int32_t> arguments(recorded.arguments, recorded.arguments + 12);
    // The frame's size appears twice, and from one attempt to the next just the ninth argument
    // changes: the scale.
    EXPECT_EQ(arguments,
              std::vector<int32_t>({kWidth, kHeight, 0, 0, kWidth, kHeight, 3, 65, row.scales[i], 0, 0, 0}))
        << "attempt " << i;
    EXPECT_TRUE(recorded.hadContext);
  }
  // The scripted stream numbers its bytes and starts again at 0 after 255. With an expected size
  // of 0 there is nothing to compare.
  for (int32_t i = 0; i < row.expected; ++i) {
    ASSERT_EQ(output[i], static_cast<BYTE>(i)) << "byte " << i;  // the last attempt's stream
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EncodeToSizeTest, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegCodecLibraryTest, WithoutAUsableModuleNoJpeg) {
  std::vector<BYTE> frame(kWidth * kHeight * 3);
  std::vector<BYTE> output(16000);
  // The first module does not exist; the second loads but lacks the codec's exports. Both must
  // leave the library without a module, with each encoding call returning 0 and nothing left to
  // unload.
  for (const char* module : {"thumbtest_missing.dll", "thumbtest_plain.dll"}) {
    JpegCodecLibrary codec(module);
    EXPECT_EQ(codec.Module(), nullptr) << module;  // a module without the exports is let go
    EXPECT_EQ(codec.EncodeToSize(frame.data(), output.data(), kWidth, kHeight, 24, 16000, 2), 0);
    EXPECT_EQ(codec.Encode(frame.data(), output.data(), kWidth, kHeight, 24, 16000, 3, 65, 2), 0);
    EXPECT_EQ(codec.Unload(), S_FALSE);
  }
}

TEST(EncodeCallbacksTest, OutputRefusesAChunkThatDoesNotFit) {
  std::vector<BYTE> output(10, 0xEE);
  // The output can take 10 bytes and none are written yet. The frame fields stay empty because the
  // output callback does not need them.
  EncodeJob job = {nullptr, 0, 0, 0, 24, output.data(), 0, 10};
  const BYTE chunk[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(JpegCodecLibrary::EncodeOutputCallback(chunk, 6, &job), 6);
  EXPECT_EQ(JpegCodecLibrary::EncodeOutputCallback(chunk, 4, &job), 4);  // exactly full
  // A refused chunk is answered with 0 and not copied in part: after 6 + 4 = 10 bytes the count
  // stays at 10 and the buffer keeps its content.
  EXPECT_EQ(JpegCodecLibrary::EncodeOutputCallback(chunk, 1, &job), 0);
  EXPECT_EQ(job.written, 10);
  EXPECT_EQ(output, std::vector<BYTE>({1, 2, 3, 4, 5, 6, 1, 2, 3, 4}));
}

// A frame of 161 x 3 pixels (483-byte rows, not a multiple of 4) whose pixel
// (x, y) holds the bytes x, y, 7.
std::vector<BYTE> NumberedFrame(int32_t width, int32_t height) {
  std::vector<BYTE> frame;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Both coordinates fit in a byte for 161 x 3 pixels, so no two pixels are alike and a copy
      // from the wrong place is seen.
      frame.insert(frame.end(), {static_cast<BYTE>(x), static_cast<BYTE>(y), 7});
    }
  }
  return frame;
}

TEST(EncodeCallbacksTest, InputCopiesOnlyPixelsInsideTheFrame) {
  const std::vector<BYTE> frame = NumberedFrame(161, 3);
  EncodeJob job = {frame.data(), 161, 3, 161 * 3, 24, nullptr, 0, 0};
  constexpr int32_t kStride = 16 * 3 + 5;  // the codec's own row distance
  // Prefilled so that the positions outside the frame can be checked: the callback must leave them
  // alone, not clear them.
  std::vector<BYTE> destination(4 * kStride, 0xEE);
  // 16 x 4 pixels from (150, 1): 11 columns and 2 rows lie inside the frame.
  EXPECT_EQ(JpegCodecLibrary::EncodeInputCallback(destination.data(), kStride, 150, 1, 16, 4, &job), 0);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 16; ++c) {
      const BYTE* pixel = &destination[r * kStride + 3 * c];
      // 161 - 150 = 11 columns and 3 - 1 = 2 rows remain from the block's origin to the frame's
      // edges.
      const bool inside = r < 2 && c < 11;
      const std::vector<BYTE> expected =
          inside ? std::vector<BYTE>{static_cast<BYTE>(150 + c), static_cast<BYTE>(1 + r), 7}
                 : std::vector<BYTE>{0xEE, 0xEE, 0xEE};
      EXPECT_EQ(std::vector<BYTE>(pixel, pixel + 3), expected) << "row " << r << " column " << c;
    }
  }
  std::vector<BYTE> untouched(kStride, 0xEE);
  // Column 161 is the first one to the right of the frame, so the block has no pixel inside. That
  // is not an error: the callback still returns 0 and copies nothing.
  EXPECT_EQ(JpegCodecLibrary::EncodeInputCallback(untouched.data(), kStride, 161, 0, 4, 1, &job), 0);
  EXPECT_EQ(untouched, std::vector<BYTE>(kStride, 0xEE));
}

// ------------------------------------------------------------ real codec

struct DecodedImage {
  // Borrowed, not owned: the stream must outlive the decoding. The decoder's callbacks receive
  // this struct as their context and share its read position, size and pixels.
  const std::vector<BYTE>* jpeg;
  size_t readPosition = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<BYTE> pixels;  // rows of 3 x width bytes
};

// Hands the decoder the next piece of the stream, at most capacity bytes, and moves the position
// on. At the end of the stream the count is 0.
int32_t ReadJpeg(uint8_t* destination, int32_t capacity, void* context) {
  auto* image = static_cast<DecodedImage*>(context);
  const size_t left = image->jpeg->size() - image->readPosition;
  const size_t count = std::min(left, static_cast<size_t>(capacity));
  memcpy(destination, image->jpeg->data() + image->readPosition, count);
  image->readPosition += count;
  return static_cast<int32_t>(count);
}

int32_t StorePixels(const uint8_t* source, int32_t sourceStride, int32_t x, int32_t y, int32_t columns,
                    int32_t rows, void* context) {
  auto* image = static_cast<DecodedImage*>(context);
  // Width and height must be known before the first block arrives. The first call then allocates
  // the whole picture, and later calls leave the size as it is.
  image->pixels.resize(static_cast<size_t>(image->width) * image->height * 3);
  for (int32_t r = 0; r < rows; ++r) {
    // Places a row of the block in the packed picture. For width 160, a block at (16, 8) starts at
    // byte (8 * 160 + 16) * 3 = 3888. The source has its own row distance, which may be larger
    // than the pixels in it.
    memcpy(&image->pixels[(static_cast<size_t>(y + r) * image->width + x) * 3],
           source + static_cast<size_t>(r) * sourceStride, static_cast<size_t>(columns) * 3);
  }
  return 0;
}

// A smooth picture with a few edges, the kind of content a video frame has.
std::vector<BYTE> TestPicture(int32_t width, int32_t height) {
  std::vector<BYTE> frame;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // For 160 x 120 the box covers columns 41 to 79 and rows 41 to 79; the comparisons leave the
      // borders out.
      const bool box = x > width / 4 && x < width / 2 && y > height / 3 && y < 2 * height / 3;
      frame.push_back(static_cast<BYTE>(box ? 30 : 255 * x / width));
      frame.push_back(static_cast<BYTE>(box ? 200 : 255 * y / height));
      // Swings between 28 and 228, so the conversion to a byte cannot overflow.
      frame.push_back(static_cast<BYTE>(128 + 100 * std::sin((x + y) / 15.0)));
    }
  }
  return frame;
}

double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
  const double meanSquare = squares / static_cast<double>(a.size());
  return meanSquare == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

TEST(RealCodecTest, FittedJpegDecodesToTheFrame) {
  JpegCodecLibrary codec;
  ASSERT_NE(codec.Module(), nullptr) << "libtqjpeg.so is built beside the test program";
  HMODULE decoder = LoadLibraryA("tqjpeg.dll");
  ASSERT_NE(decoder, nullptr);
  auto decode = Bind<JpegDecodeFunction>(decoder, "JpegDecode");
  ASSERT_NE(decode, nullptr);

  // 161 is a multiple of neither 4 nor 8, so its rows would need padding in a DIB and the last
  // JPEG block is filled only in part.
  for (const int32_t width : {160, 161}) {
    const std::vector<BYTE> frame = TestPicture(width, kHeight);
    std::vector<BYTE> jpeg(16000);
    const int32_t size = codec.EncodeToSize(frame.data(), jpeg.data(), width, kHeight, 24, 16000, 2);
    ASSERT_GT(size, 0) << width;
    ASSERT_LE(size, 16000);
    // Cut to the bytes really written, because ReadJpeg takes the vector's size as the end of the
    // stream.
    jpeg.resize(size);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    DecodedImage image;
    image.jpeg = &jpeg;
    ASSERT_EQ(decode(StorePixels, ReadJpeg, &image.width, &image.height, 3, 65, &image), 0);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, kHeight);
    // Fatal, since Psnr indexes both pictures by the length of the first.
    ASSERT_EQ(image.pixels.size(), frame.size());
    EXPECT_GE(Psnr(image.pixels, frame), 30.0) << width;
  }
  FreeLibrary(decoder);
}

// The versions export is optional: a codec built before it (the scripted
// one) still encodes and simply has nothing to say.
TEST(JpegCodecLibraryTest, VersionsComeFromTheModuleWhereItHasThem) {
  const JpegCodecLibrary real;
  ASSERT_NE(real.Module(), nullptr);
  // A match at position 0 means that the text begins with this name; the version numbers after it
  // are left open.
  EXPECT_EQ(real.Versions().rfind("tqjpeg ", 0), 0u) << real.Versions();
  const JpegCodecLibrary scripted("thumbtest_fakecodec.dll");
  ASSERT_NE(scripted.Module(), nullptr) << "bound without the export";
  EXPECT_EQ(scripted.Versions(), "");
  const JpegCodecLibrary missing("thumbtest_missing.dll");
  EXPECT_EQ(missing.Versions(), "");
}

TEST(RealCodecTest, TightBudgetStepsToACoarserScale) {
  JpegCodecLibrary codec;
  ASSERT_NE(codec.Module(), nullptr);
  const std::vector<BYTE> frame = TestPicture(kWidth, kHeight);
  std::vector<BYTE> jpeg(16000);
  // Encoded once at scale 2, the scale EncodeToSize starts with below, to learn the size of the
  // finest attempt.
  const int32_t fine = codec.Encode(frame.data(), jpeg.data(), kWidth, kHeight, 24, 16000, 3, 65, 2);
  ASSERT_GT(fine, 0);
  // Half the finest size needs a coarser scale, and still fits.
  const int32_t budget = fine / 2;
  const int32_t fitted = codec.EncodeToSize(frame.data(), jpeg.data(), kWidth, kHeight, 24, budget, 2);
  // The first attempt repeats the size just measured, which is over half of itself, so a positive
  // result must come from a later, coarser scale.
  EXPECT_GT(fitted, 0);
  EXPECT_LE(fitted, budget);
  // Nothing fits 100 bytes: every attempt is refused.
  EXPECT_EQ(codec.EncodeToSize(frame.data(), jpeg.data(), kWidth, kHeight, 24, 100, 2), 0);
}

}  // namespace
