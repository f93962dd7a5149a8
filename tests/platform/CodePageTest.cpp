/*
 * Checks the text conversions between narrow and wide strings, with the ANSI code page CP_ACP
 * expected to behave as UTF-8. Tables of valid text are converted in both directions, while
 * malformed bytes and lone surrogates must be refused with a specific last error. Further tests
 * pin down how lengths, terminators and short buffers are counted, and that lstrcpynA shortens
 * text without cutting a character in two. The failure tests reset the last error before each call
 * under test, so a code left by an earlier call cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Win32.h"

namespace {

// Converts in two passes: the first, without a buffer, returns the number of units, the second
// fills a string of that size. The length is passed explicitly, so embedded zeros are converted
// like other characters. Refused text gives a count of 0 and thus an empty result.
std::u16string ToWide(const std::string& text) {
  const int count =
      MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(count), u'\0');
  if (count > 0) {
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.data(), static_cast<int>(text.size()), wide.data(),
                        count);
  }
  return wide;
}

// The same two passes in the other direction, with the count now in bytes.
std::string ToNarrow(const std::u16string& wide) {
  const int count = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string text(static_cast<size_t>(count), '\0');
  if (count > 0) {
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), count, nullptr,
                        nullptr);
  }
  return text;
}

struct ConversionCase {
  const char* name;
  std::string narrow;
  std::u16string wide;
};
// GoogleTest finds this overload by argument type and prints the row's name in messages instead of
// its raw content.
void PrintTo(const ConversionCase& row, std::ostream* out) { *out << row.name; }

// Rows holding a zero byte need explicit lengths, or the literal would end there:
// LowestOfEachLength is 1 + 2 + 3 + 4 = 10 bytes and becomes 1 + 1 + 1 + 2 = 5 units. For the
// surrogate pair, U+1F3AC less 0x10000 is 0xF3AC; its upper ten bits 0x3C give D83C and its lower
// ten bits 0x3AC give DFAC.
const ConversionCase kValidCases[] = {
    {"Ascii", "PSP clip", u"PSP clip"},
    {"TwoByte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    {"ThreeByte", "\xE2\x82\xAC\xEF\xBF\xBD", u"\u20AC\uFFFD"},
    {"FourByteBecomesSurrogatePair", "\xF0\x9F\x8E\xAC", u"\xD83C\xDFAC"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    {"LowestOfEachLength", std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10),
     std::u16string(u"\x0000\x0080\x0800\xD800\xDC00", 5)},
    {"EmbeddedZero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

class ValidConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ValidConversionTest, RoundTrips) {
  EXPECT_EQ(ToWide(GetParam().narrow), GetParam().wide);
  EXPECT_EQ(ToNarrow(GetParam().wide), GetParam().narrow);
}

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ValidConversionTest, testing::ValuesIn(kValidCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePageTest, InvalidUtf8IsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Overlong rows spell a character in more bytes than it needs: C0 AF would decode to 0x2F, the
  // slash, which is a single byte. ED A0 80 would give the surrogate D800, and F4 90 80 80 would
  // give 0x110000, one past the last code point.
  const Case cases[] = {
      {"lone continuation", "a\x80"},
      {"truncated two-byte", "\xC3"},
      {"truncated four-byte", "\xF0\x9F\x8E"},
      {"lead without continuation", "\xE2(\xAC"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong C1", "\xC1\xBF"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x80\x80\xAF"},
      {"encoded high surrogate", "\xED\xA0\x80"},
      {"encoded low surrogate", "\xED\xBF\xBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"byte F5", "\xF5\x80\x80\x80"},
      {"byte FF", "\xFF"},
  };
  for (const Case& c : cases) {
    // Larger than any row could need, so a result of 0 cannot come from lack of room.
    WCHAR out[16];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  out, 16),
              0)
        << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.name;
  }
}

TEST(CodePageTest, LoneSurrogatesAreRefused) {
  // The last case has both kinds of surrogate but in the wrong order, low before high, so they
  // form no pair.
  const std::u16string cases[] = {u"a\xD800", u"\xD800z", u"\xDC00", u"\xDFFF\xD800"};
  for (const std::u16string& wide : cases) {
    char out[16];
    BOOL usedDefault = TRUE;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out, 16, nullptr,
                                  &usedDefault),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(CodePageTest, CountingConventions) {
  const char* text = "\xC3\xA9\xF0\x9F\x8E\xAC";  // é and a four-byte character: 3 units
  WCHAR wide[8];
  // -1 takes the terminator along and counts it.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 4);
  // Exactly enough room: one unit for é, two for the surrogate pair, one for the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 4);
  EXPECT_EQ(wide[3], u'\0');
  // With an explicit length of 6 bytes the terminator is neither read nor counted, hence 3 and not
  // 4.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 6, wide, 8), 3);
  SetLastError(ERROR_SUCCESS);
  // Three units would hold the text but not its terminator, and that already fails the whole call.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char narrow[8];
  // Two bytes for é, four for the surrogate pair and one for the terminator make 7.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9\xD83C\xDFAC", -1, nullptr, 0, nullptr, nullptr), 7);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9\xD83C\xDFAC", -1, narrow, 7, nullptr, nullptr), 7);
  EXPECT_STREQ(narrow, text);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9\xD83C\xDFAC", -1, narrow, 6, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePageTest, UnusableArgumentsAreRefused) {
  WCHAR wide[4];
  struct Case {
    UINT codePage;
    const char* text;
    int count;
    WCHAR* out;
    int outCount;
  };
  // Each row spoils one argument of an otherwise valid call: the code page, the text pointer, a
  // count of 0, a negative count other than -1, a negative output size, and a null output with a
  // nonzero size.
  const Case cases[] = {
      {1252, "a", 1, wide, 4},    {CP_ACP, nullptr, 1, wide, 4}, {CP_ACP, "a", 0, wide, 4},
      {CP_ACP, "a", -2, wide, 4}, {CP_ACP, "a", 1, wide, -1},    {CP_ACP, "a", 1, nullptr, 4},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.text, c.count, c.out, c.outCount), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(CodePageTest, NoLeadBytes) {
  // Bytes such as 0xC3 start a UTF-8 sequence, yet they must not be reported as double-byte lead
  // bytes.
  for (int byte = 0; byte < 256; ++byte) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(byte)));
}

TEST(LstrcpynTest, NeverSplitsASequence) {
  struct Case {
    const char* source;
    int maxLength;
    const char* expected;
  };
  // maxLength includes the terminator, so a limit of 4 keeps three bytes of "abcdef". A character
  // that does not fit whole is dropped whole. In the last row é fills the two usable bytes exactly
  // and stays, although a stray continuation byte follows it in the source.
  const Case cases[] = {
      {"abcdef", 4, "abc"},
      {"ab", 4, "ab"},
      {"abc", 4, "abc"},
      {"abcdef", 1, ""},
      {"a\xC3\xA9", 3, "a"},  // é would lose its second byte
      {"a\xC3\xA9", 4, "a\xC3\xA9"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},  // second € cut after two bytes
      {"\xF0\x9F\x8E\xAC!", 4, ""},                     // four-byte character, room for three
      {"\xF0\x9F\x8E\xAC!", 5, "\xF0\x9F\x8E\xAC"},
      {"ab\x80\x80\x80\x80z", 5, "ab\x80\x80"},  // stray continuation bytes belong to nothing
      {"\xC3\xA9\x80z", 3, "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The filler is not zero, so a terminator found in the buffer was written by the call.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(lstrcpynA(buffer, c.source, c.maxLength), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.source << " in " << c.maxLength;
  }
}

TEST(LstrcpynTest, CutsALongPathTo259Bytes) {
  const std::string longPath(300, 'p');
  char buffer[MAX_PATH];
  lstrcpynA(buffer, longPath.c_str(), MAX_PATH);
  // MAX_PATH is 260, which leaves 259 characters beside the terminator.
  EXPECT_EQ(std::string(buffer), longPath.substr(0, MAX_PATH - 1));
}

// A length of 0 has no room even for the terminator, so the buffer must stay as it was.
TEST(LstrcpynTest, ZeroLengthWritesNothing) {
  char buffer[2] = {'#', '#'};
  EXPECT_EQ(lstrcpynA(buffer, "abc", 0), buffer);
  EXPECT_EQ(buffer[0], '#');
}

}  // namespace
