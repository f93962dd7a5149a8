// The system software version of -firmware, and what the encode makes for it.
#include <gtest/gtest.h>

#include "atomfix/reencode/PspEncodeTarget.h"

namespace {

// The version becomes the digit times 100 plus the two digits: 3.30 gives 3 * 100 + 30 = 330.
TEST(PspEncodeTargetTest, AVersionIsOneDigitAPointAndTwoDigits) {
  int version = -1;
  EXPECT_TRUE(ParseSystemSoftware("3.30", &version));
  EXPECT_EQ(version, 330);
  EXPECT_TRUE(ParseSystemSoftware("6.61", &version));
  EXPECT_EQ(version, 661);
  for (const char* refused : {"", "3.3", "3.300", "330", "3,30", " 3.30", "3.30 ", "a.bc", "-3.30"}) {
    SCOPED_TRACE(refused);
    // Reset for each text, so the check below shows that a refused one leaves the output
    // untouched.
    version = -1;
    EXPECT_FALSE(ParseSystemSoftware(refused, &version));
    EXPECT_EQ(version, -1);
  }
  EXPECT_FALSE(ParseSystemSoftware(nullptr, &version));
}

TEST(PspEncodeTargetTest, FromThreeThirtyTheLargePictureElseTheSmallOnesAtSteadyRates) {
  // 330 is the first version with the large picture, so this pins the inclusive edge.
  const PspEncodeTarget large = EncodeTargetFor(330);
  EXPECT_EQ(large.width, 480u);
  EXPECT_EQ(large.height, 272u);
  EXPECT_EQ(large.wideWidth, 0u);
  EXPECT_FALSE(large.steadyRatesOnly);
  EXPECT_FALSE(large.baseline);
  EXPECT_EQ(EncodeTargetFor(661).width, 480u);

  const PspEncodeTarget small = EncodeTargetFor(300);
  EXPECT_EQ(small.width, 320u);
  EXPECT_EQ(small.height, 240u);
  // 368 x 208 is 76544 pixels, just under the 76800 of 320 x 240.
  EXPECT_EQ(small.wideWidth, 368u);
  EXPECT_EQ(small.wideHeight, 208u);
  EXPECT_TRUE(small.steadyRatesOnly);
  EXPECT_FALSE(small.baseline);
  // Baseline is set at 150 but not at 300.
  EXPECT_TRUE(EncodeTargetFor(150).baseline);
}

}  // namespace
