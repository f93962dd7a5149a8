/*
 * Parses whole command lines and checks the option fields that come out. Most cases are rows of
 * one table that a parameterized test runs one at a time; the texts of both sides pass through a
 * pair of overloaded helpers, so that an absent text compares as a marker of its own. Separate
 * tests cover what the table has no column for: -size, the config and map texts, the help and
 * version flags, and the usage text. Each parse starts from a fresh options object, so an option
 * that the line doesn't set shows its default.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "thumbnailer/ThumbnailerOptions.h"

namespace {

// The texts and numbers are the values expected after parsing. A row that shows 160, 120, 16000 or
// 2 for an option missing from its line pins that default.
struct OptionsCase {
  const char* name;
  const char* commandLine;
  const char* source;  // null: absent
  const char* target;
  int32_t width;
  int32_t height;
  int32_t maxsize;
  int32_t quant;
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const OptionsCase& row, std::ostream* out) { *out << row.name; }

// An option waits until a value arrives, and several can wait at once: in "-width -height 240"
// both become 240. Numbers are read from their leading digits, so "99px" gives 99 and "abc" gives
// 0. Two spaces enclose an empty token: in "-maxsize  500" that token is the value, read as 0, and
// 500 then finds no option waiting.
const OptionsCase kCases[] = {
    {"NoArguments", "thumbnailer", nullptr, nullptr, 160, 120, 16000, 2},
    {"SourceOnly", "thumbnailer -source clip.mp4", "clip.mp4", nullptr, 160, 120, 16000, 2},
    {"WordsIgnoreCase", "thumbnailer -SOURCE clip.mp4 -Target out.jpg", "clip.mp4", "out.jpg", 160, 120,
     16000, 2},
    {"AllNumbers", "thumbnailer --width 320 -height 240 -maxsize 9000 -quant 7", nullptr, nullptr, 320, 240,
     9000, 7},
    {"WaitingOptionsShareAValue", "thumbnailer -width -height 240", nullptr, nullptr, 240, 240, 16000, 2},
    {"NotANumber", "thumbnailer -width abc -height 99px", nullptr, nullptr, 0, 99, 16000, 2},
    {"LastValueWins", "thumbnailer -quant 5 -quant 9", nullptr, nullptr, 160, 120, 16000, 9},
    {"ValueWithoutOptionAndTrailingWord", "thumbnailer 55 -width", nullptr, nullptr, 160, 120, 16000, 2},
    // "-5" is the option word "5", which matches nothing; width still waits.
    {"NoNegativeValue", "thumbnailer -width -5", nullptr, nullptr, 160, 120, 16000, 2},
    {"EmptyTokenIsAValue", "thumbnailer -maxsize  500", nullptr, nullptr, 160, 120, 0, 2},
    {"QuotedPathWithSpaces", "thumbnailer -source \"my clip.mp4\" -target o.jpg", "my clip.mp4", "o.jpg", 160,
     120, 16000, 2},
    {"EmptyQuotedSource", "thumbnailer -source \"\"", "", nullptr, 160, 120, 16000, 2},
#ifdef _WIN32
    // On Windows "/" starts an option word as "-" does; paths have drives
    // and backslashes.
    {"SlashStartsAnOptionWord", "thumbnailer /source a.mp4 /maxsize 900", "a.mp4", nullptr, 160, 120, 900, 2},
    {"WindowsPaths", "thumbnailer -source C:\\videos\\in.mp4 -target \\tmp\\out.jpg", "C:\\videos\\in.mp4",
     "\\tmp\\out.jpg", 160, 120, 16000, 2},
#else
    // On POSIX a leading "/" starts an absolute path, not an option word.
    {"AbsolutePaths", "thumbnailer -source /videos/in.mp4 -target /tmp/out.jpg", "/videos/in.mp4",
     "/tmp/out.jpg", 160, 120, 16000, 2},
    {"SlashWordIsAValue", "thumbnailer /source a.mp4", nullptr, nullptr, 160, 120, 16000, 2},
#endif
};

// The marker keeps an absent text apart from an empty one; without it the rows NoArguments and
// EmptyQuotedSource could not be told apart.
std::string Text(const TextString& text) { return text.IsAbsent() ? "<absent>" : text.GetText(); }
std::string Text(const char* text) { return text == nullptr ? "<absent>" : text; }

class ThumbnailerOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ThumbnailerOptionsTest, Parses) {
  const OptionsCase& row = GetParam();
  ThumbnailerOptions options;
  options.Parse(row.commandLine);
  EXPECT_EQ(Text(options.source), Text(row.source));
  EXPECT_EQ(Text(options.target), Text(row.target));
  EXPECT_EQ(options.width, row.width);
  EXPECT_EQ(options.height, row.height);
  EXPECT_EQ(options.maxsize, row.maxsize);
  EXPECT_EQ(options.quant, row.quant);
  EXPECT_EQ(options.size, 0) << "no row gives -size";
  EXPECT_TRUE(options.config.IsAbsent());
  EXPECT_TRUE(options.map.IsAbsent());
}

// The row name becomes part of the gtest name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerOptionsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// -size as the desktop's thumbnail clients give it; -width and -height keep
// their own values beside it.
TEST(ThumbnailerOptionsSizeTest, SizeIsAnOptionOfItsOwn) {
  ThumbnailerOptions options;
  options.Parse("thumbnailer -source in.mp4 -target out.png -size 256");
  EXPECT_EQ(options.size, 256);
  EXPECT_EQ(options.width, 160);
  EXPECT_EQ(options.height, 120);
  EXPECT_EQ(Text(options.target), "out.png");

  // Two waiting options take the same value here too, and -SIZE shows that case is ignored for
  // this option as well.
  ThumbnailerOptions shared;
  shared.Parse("thumbnailer -width -SIZE 300");
  EXPECT_EQ(shared.width, 300);
  EXPECT_EQ(shared.size, 300);
}

TEST(ThumbnailerOptionsStoredTextsTest, ConfigAndMapAreKept) {
  ThumbnailerOptions options;
  // A quoted empty string counts as a given value, so map must come out empty and not absent.
  options.Parse("thumbnailer -config c.ini -map \"\"");
  EXPECT_EQ(Text(options.config), "c.ini");
  EXPECT_EQ(Text(options.map), "");
}

TEST(ThumbnailerOptionsQuestionsTest, HelpAndVersionAreFlags) {
  // Help and version take no value and leave waiting options alone: in "-width -h 480" the 480
  // still reaches width. Only whole words match, so -helper and -versions set nothing.
  const struct {
    const char* line;
    int32_t help, version, width;
  } cases[] = {
      {"thumbnailer -source a.mp4", 0, 0, 160},
      {"thumbnailer --Help", 1, 0, 160},
      {"thumbnailer -h", 1, 0, 160},
      {"thumbnailer -?", 1, 0, 160},
      {"thumbnailer -width -h 480", 1, 0, 480},
      {"thumbnailer -VERSION", 0, 1, 160},
      {"thumbnailer -helper -versions", 0, 0, 160},
  };
  for (const auto& c : cases) {
    ThumbnailerOptions options;
    options.Parse(c.line);
    EXPECT_EQ(options.helpWanted, c.help) << c.line;
    EXPECT_EQ(options.versionWanted, c.version) << c.line;
    EXPECT_EQ(options.width, c.width) << c.line;
  }
}

TEST(ThumbnailerOptionsQuestionsTest, UsageShowsTheDefaults) {
  const std::string usage = ThumbnailerOptions::Usage();
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // check.
  EXPECT_EQ(usage.rfind("Usage: thumbnailer -source ", 0), 0u);
  // The newlines at both ends pin the complete line, including its column spacing and the default
  // it prints.
  for (const char* line : {"\n  -width pixels   picture width (default: 160)\n",
                           "\n  -maxsize bytes  largest JPEG accepted (default: 16000)\n",
                           "\n  -quant scale    first quantizer scale tried (default: 2)\n"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
  }
}

}  // namespace
