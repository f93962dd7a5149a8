#include "common/TextString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/Multibyte.h"

namespace {

// U+00E9 and U+20AC: a two-byte and a three-byte UTF-8 sequence.
const char kEAcute[] = "\xC3\xA9";
const char kEuro[] = "\xE2\x82\xAC";

TEST(TextStringTest, NewStringIsAbsent) {
  TextString text;
  EXPECT_TRUE(text.IsAbsent());
  EXPECT_EQ(text.GetText(), nullptr);
  EXPECT_EQ(text.Length(), 0u);
  EXPECT_EQ(text.ToWide(), nullptr);
  EXPECT_EQ(text.WideLength(), 0);
  EXPECT_EQ(text.DuplicateText(), nullptr);
}

TEST(TextStringTest, EmptyTextIsPresent) {
  TextString empty(nullptr, -1);
  ASSERT_FALSE(empty.IsAbsent());
  EXPECT_STREQ(empty.GetText(), "");
  TextString absent;
  TextString copy;
  copy.AssignString(absent);
  EXPECT_FALSE(copy.IsAbsent());
  EXPECT_EQ(copy.Length(), 0u);
  // Copies keep the difference.
  EXPECT_TRUE(TextString(absent).IsAbsent());
  EXPECT_FALSE(TextString(empty).IsAbsent());
}

TEST(TextStringTest, AssignHonoursLength) {
  TextString text;
  EXPECT_STREQ(text.Assign("abcdef", 3), "abc");
  ASSERT_NE(text.Assign("ab", 4), nullptr);
  EXPECT_EQ(text.Length(), 2u);
  EXPECT_EQ(std::memcmp(text.GetText(), "ab\0\0", 5), 0);
}

TEST(TextStringTest, TextBufferGrowsIn256ByteSteps) {
  TextString text("0123456789");
  EXPECT_EQ(text.TextCapacity(), 259u);
  const std::string long300(300, 'x');
  text.Assign(long300.c_str());
  EXPECT_EQ(text.TextCapacity(), 515u);
  EXPECT_EQ(text.Length(), 300u);
}

TEST(TextStringTest, AssignFromItsOwnTextSurvivesGrowth) {
  TextString text(std::string(250, 'a').c_str());
  text.Append(text.GetText());  // grows past 259 while reading itself
  EXPECT_EQ(text.Length(), 500u);
  EXPECT_EQ(std::string(text.GetText()), std::string(500, 'a'));
  text.Assign(text.GetText() + 490);
  EXPECT_STREQ(text.GetText(), "aaaaaaaaaa");
}

TEST(TextStringTest, NeverCutsAUtf8Sequence) {
  struct Case {
    std::string text;
    int64_t length;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("ab") + kEAcute, 3, "ab"},
      {std::string("ab") + kEAcute, 4, std::string("ab") + kEAcute},
      {std::string("a") + kEuro, 2, "a"},
      {std::string("a") + kEuro, 3, "a"},
      {std::string("a") + kEuro, 4, std::string("a") + kEuro},
      // A byte that starts no well-formed sequence is a character of its own.
      {"caf\xE9.mp4", 5, "caf\xE9."},
      // At the limit a lead byte cannot be told from a cut sequence.
      {"caf\xE9", 4, "caf"},
  };
  for (const Case& c : cases) {
    TextString text;
    text.Assign(c.text.c_str(), c.length);
    EXPECT_EQ(std::string(text.GetText()), c.expected) << c.text << " " << c.length;
  }
}

TEST(TextStringTest, ToWideConvertsUtf8) {
#ifdef _WIN32
  GTEST_SKIP() << "the ANSI code page is UTF-8 on POSIX only";
#endif
  TextString text((std::string("a") + kEuro).c_str());
  EXPECT_EQ(text.WideLength(), 2);
  const WCHAR* wide = text.ToWide();
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], u'\u20AC');
  EXPECT_EQ(wide[2], 0);
}

TEST(TextStringTest, DuplicateTextIsAModifiableCopy) {
  TextString text("path");
  char* copy = text.DuplicateText();
  ASSERT_NE(copy, nullptr);
  copy[0] = 'b';
  EXPECT_STREQ(text.GetText(), "path");
  EXPECT_STREQ(copy, "bath");
}

TEST(TextStringTest, CompareNoCase) {
  EXPECT_EQ(CompareNoCase("source", "SOURCE"), 0);
  EXPECT_EQ(CompareNoCase("Source", "sOuRcE"), 0);
  EXPECT_EQ(CompareNoCase(nullptr, nullptr), 0);
  EXPECT_EQ(CompareNoCase(nullptr, "a"), -1);
  EXPECT_EQ(CompareNoCase("a", nullptr), 1);
  EXPECT_EQ(CompareNoCase("width", "widths"), -1);
  EXPECT_EQ(CompareNoCase("b", "A"), 1);
  // Only ASCII letters fold.
  EXPECT_NE(CompareNoCase("\xC3\xA9", "\xC3\x89"), 0);
  EXPECT_NE(CompareNoCase("[", "{"), 0);
}

TEST(TextStringTest, FileTitle) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"C:\\Videos\\Holiday\\clip.mp4", "clip"},
      {"/home/user/videos/clip.mp4", "clip"},
      {"C:/mixed\\folders/clip.mp4", "clip"},
      {"movie.final.mp4", "movie.final"},
      {"clip", "clip"},
      {"folder.d/clip", "clip"},
      {"C:clip.mp4", "clip"},
      {"/videos/", ""},
  };
  for (const Case& c : cases) {
    TextString title = FileTitle(TextString(c.path));
    ASSERT_FALSE(title.IsAbsent()) << c.path;
    EXPECT_STREQ(title.GetText(), c.title) << c.path;
  }
  EXPECT_TRUE(FileTitle(TextString()).IsAbsent());
  EXPECT_EQ(FileTitle(TextString(std::string(400, 'n').c_str())).Length(), 255u);
}

TEST(TextStringTest, Append) {
  TextString folder("C:\\Program Files\\");
  EXPECT_STREQ(folder.Append("abc", 0), "C:\\Program Files\\abc");
  EXPECT_STREQ(folder.Append("defgh", 2), "C:\\Program Files\\abcde");
  EXPECT_STREQ(folder.Append(nullptr, -1), "C:\\Program Files\\abcde");

  TextString absent;
  EXPECT_STREQ(absent.Append("xyz", 2), "xy");  // as Assign

  TextString text("dir");
  text.AppendString(TextString());
  EXPECT_STREQ(text.GetText(), "dir");
  text.AppendString(TextString("\\sub"));
  EXPECT_STREQ(text.GetText(), "dir\\sub");

  TextString utf8("a");
  utf8.Append((std::string("b") + kEuro).c_str(), 3);
  EXPECT_STREQ(utf8.GetText(), "ab");
}

TEST(TextStringTest, ConcatLeavesBothOperands) {
  TextString left("Software\\");
  TextString right("Vendor");
  TextString both = left.Concat(right);
  EXPECT_STREQ(both.GetText(), "Software\\Vendor");
  EXPECT_STREQ(left.GetText(), "Software\\");
  EXPECT_STREQ(right.GetText(), "Vendor");
  EXPECT_STREQ(TextString().Concat(right).GetText(), "Vendor");
}

TEST(TextStringTest, EnsureTrailingBackslash) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Windows", "C:\\Windows\\"},
      {"C:\\Windows\\", "C:\\Windows\\"},
      {"\\", "\\"},
      {"dir/", "dir/\\"},
  };
  for (const Case& c : cases) {
    TextString text(c.text);
    EXPECT_STREQ(text.EnsureTrailingBackslash(), c.expected) << c.text;
  }
  TextString empty("");
  EXPECT_EQ(empty.EnsureTrailingBackslash(), nullptr);
  TextString absent;
  EXPECT_EQ(absent.EnsureTrailingBackslash(), nullptr);
}

TEST(TextStringTest, CopyToCutsToCapacity) {
  char buffer[400];
  TextString six("abcdef");
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(six.CopyTo(buffer, 4), 3u);
  EXPECT_EQ(std::memcmp(buffer, "abc\0z", 5), 0);

  TextString empty("");
  EXPECT_EQ(empty.CopyTo(buffer, 10), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(TextString().CopyTo(buffer, 10), 0u);

  const std::string long300(300, 'p');
  TextString path(long300.c_str());
  EXPECT_EQ(path.CopyTo(buffer, 260), 259u);
  EXPECT_EQ(std::strlen(buffer), 259u);
  EXPECT_EQ(path.CopyTo(buffer, 0xFFFFFFFFu), 300u);
  EXPECT_EQ(std::strlen(buffer), 300u);

  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(six.CopyTo(buffer, 0), 0u);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(six.CopyTo(nullptr, 10), 0u);

  TextString euro((std::string("ab") + kEuro).c_str());
  EXPECT_EQ(euro.CopyTo(buffer, 5), 2u);
  EXPECT_STREQ(buffer, "ab");
}

TEST(TextStringTest, AssignGuidGivesRegistryForm) {
  const GUID guid = {0xC3012D00, 0x38FA, 0x4782, {0x85, 0x0B, 0x8F, 0x6E, 0xEC, 0xFA, 0xC2, 0xE5}};
  TextString text("old");
  EXPECT_STREQ(text.AssignGuid(guid), "{C3012D00-38FA-4782-850B-8F6EECFAC2E5}");
  EXPECT_EQ(text.Length(), 38u);
  TextString absent;
  EXPECT_STREQ(absent.AssignGuid(guid), "{C3012D00-38FA-4782-850B-8F6EECFAC2E5}");
}

TEST(MultibyteTest, ConcatNeverCutsAndTerminates) {
  char buffer[16] = "ab";
  EXPECT_EQ(MultibyteConcat(buffer, kEuro, 2), 0u);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(MultibyteConcat(buffer, kEuro, 3), 3u);
  EXPECT_EQ(std::string(buffer), std::string("ab") + kEuro);
}

TEST(MultibyteTest, CopyPadsWithZeros) {
  char buffer[6];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(MultibyteCopy(buffer, "ab", 5), 2u);
  EXPECT_EQ(std::memcmp(buffer, "ab\0\0\0z", 6), 0);
}

}  // namespace
