#include <gtest/gtest.h>

#include <string>

#include "common/PrintableName.h"

namespace {

TEST(PrintableNameTest, ControlBytesShowAsHexEscapes) {
  struct {
    const char* name;
    std::string raw;
    std::string printed;
  } const cases[] = {
      {"PlainAscii", "clips/holiday 2024.mp4", "clips/holiday 2024.mp4"},
      {"Backslashes", "C:\\videos\\x41.mp4", "C:\\videos\\x41.mp4"},
      {"Utf8Letters", "f\xC3\xA9te \xE6\x97\xA5\xE6\x9C\xAC.mp4", "f\xC3\xA9te \xE6\x97\xA5\xE6\x9C\xAC.mp4"},
      // U+00A0 and U+00BF share the C1 controls' lead byte but are printable.
      {"LatinNextToC1", "\xC2\xA0\xC2\xBF", "\xC2\xA0\xC2\xBF"},
      {"TitleSequence", "\x1B]0;owned\x07.mp4", "\\x1b]0;owned\\x07.mp4"},
      {"ForgedLine", "a.mp4\r\nThumbnail save to 'ok.jpg'", "a.mp4\\x0d\\x0aThumbnail save to 'ok.jpg'"},
      {"TabAndDelete", "a\tb\x7F", "a\\x09b\\x7f"},
      {"FirstAndLastC0", std::string("\x01") + "\x1F", "\\x01\\x1f"},
      {"C1Csi", "\xC2\x9B" "2J", "\\xc2\\x9b2J"},
      {"C1Bounds", "\xC2\x80\xC2\x9F", "\\xc2\\x80\\xc2\\x9f"},
      // A lead byte at the very end has nothing after it to read.
      {"LoneLeadAtEnd", "a\xC2", "a\xC2"},
      {"NulInside", std::string("a\0b", 3), "a\\x00b"},
      {"Empty", "", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(PrintableName(row.raw), row.printed) << row.name;
}

// Every byte that could steer a terminal is gone from the printed text.
TEST(PrintableNameTest, NoByteBelowSpaceSurvivesAnyByte) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  for (int byte = 0x80; byte < 0xA0; ++byte) every += std::string("\xC2") + static_cast<char>(byte);
  const std::string printed = PrintableName(every);
  for (size_t i = 0; i < printed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(printed[i]);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int{byte} << " at " << i;
    if (byte == 0xC2 && i + 1 < printed.size()) {
      const auto next = static_cast<unsigned char>(printed[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "C1 control at " << i;
    }
  }
}

}  // namespace
