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
      {"C1Csi",
       "\xC2\x9B"
       "2J",
       "\\xc2\\x9b2J"},
      {"C1Bounds", "\xC2\x80\xC2\x9F", "\\xc2\\x80\\xc2\\x9f"},
      // A lead byte at the very end has nothing after it to read.
      {"LoneLeadAtEnd", "a\xC2", "a\xC2"},
      {"NulInside", std::string("a\0b", 3), "a\\x00b"},
      // 8-bit controls outside any UTF-8 sequence: CSI and OSC as such.
      {"RawCsi",
       "\x9B"
       "2J",
       "\\x9b2J"},
      {"RawOsc",
       "\x9D"
       "0;owned\x9C",
       "\\x9d0;owned\\x9c"},
      // Inside valid sequences 0x80-0x9F are continuation bytes, not controls.
      {"QuotesAndEuro", "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x82\xAC", "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x82\xAC"},
      {"FourByteLetter", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // A sequence cut short, overlong or a surrogate is no sequence: its
      // 0x80-0x9F bytes are shown, the others kept.
      {"CutSequence",
       "\xE2\x80"
       "x",
       "\xE2\\x80x"},
      {"OverlongCsi", "\xC0\x9B", "\xC0\\x9b"},
      {"Surrogate", "\xED\xA0\x80", "\xED\xA0\\x80"},
      {"Latin1Letters", "f\xEAte \xE9t\xE9", "f\xEAte \xE9t\xE9"},
      {"Empty", "", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(PrintableName(row.raw), row.printed) << row.name;
}

// Each byte 0x80-0x9F alone, or after ASCII, is escaped.
TEST(PrintableNameTest, EveryLoneEightBitControlIsEscaped) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    const std::string escaped = std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
    EXPECT_EQ(PrintableName(std::string(1, static_cast<char>(byte))), escaped) << byte;
    EXPECT_EQ(PrintableName(std::string("a") + static_cast<char>(byte) + "b"), "a" + escaped + "b") << byte;
  }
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
