// JpegCodecVersions: the module's version and what the JPEG library it runs
// on says of itself, whole or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tqjpeg/TqJpeg.h"

namespace {

TEST(JpegCodecVersions, NamesTheModuleAndItsLibrary) {
  char text[1024];
  ASSERT_EQ(JpegCodecVersions(text, sizeof text), kTqJpegOk);
  const std::string lines = text;
  EXPECT_EQ(lines.rfind("tqjpeg ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\nlibjpeg-turbo "), std::string::npos) << lines;
  // The loaded library's own words: it says it is libjpeg-turbo.
  const size_t loaded = lines.find("\nlibjpeg ");
  ASSERT_NE(loaded, std::string::npos) << lines;
  EXPECT_NE(lines.find("libjpeg-turbo", loaded + 1), std::string::npos) << lines;
  EXPECT_EQ(lines.back(), '\n');
}

TEST(JpegCodecVersions, RefusesRatherThanCuts) {
  char text[1024];
  ASSERT_EQ(JpegCodecVersions(text, sizeof text), kTqJpegOk);
  const size_t length = std::strlen(text);
  char exact[1024];
  EXPECT_EQ(JpegCodecVersions(exact, static_cast<int32_t>(length + 1)), kTqJpegOk);
  EXPECT_STREQ(exact, text);
  std::memset(exact, 'x', sizeof exact);
  EXPECT_EQ(JpegCodecVersions(exact, static_cast<int32_t>(length)), kTqJpegInvalidArgument);
  EXPECT_EQ(exact[0], '\0');
  EXPECT_EQ(JpegCodecVersions(nullptr, 100), kTqJpegInvalidArgument);
  EXPECT_EQ(JpegCodecVersions(exact, 0), kTqJpegInvalidArgument);
  EXPECT_EQ(exact[0], '\0') << "nothing is written with no room";
}

}  // namespace
