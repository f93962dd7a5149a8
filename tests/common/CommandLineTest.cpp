/*
 * Pins down how a command line becomes tokens, and how tokens become fields through a table of
 * options. Split and Parse wrap the two steps so that a case is one row of text and expected
 * results. Parse starts from fresh defaults each time, so a field that no option touched keeps a
 * known value. The odd rules about spaces and quotes in the first table explain many results in
 * the second. The POSIX part at the end checks which process command lines are handed on for
 * parsing.
 */
#include "common/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ObjectPool.h"
#include "common/TextString.h"

namespace {

// Stands for a string that holds no text at all, which the cases must tell apart from an empty
// one.
const char kAbsent[] = "<absent>";

// Copies the tokens out, because the pool that owns them ends with this function. A refused split
// comes back as one marker token, so it cannot pass for an empty list.
std::vector<std::string> Split(const char* text) {
  StringPool pool;
  std::vector<std::string> tokens;
  if (!SplitCommandLine(&pool, text)) return {"<failed>"};
  for (PoolNode* node = pool.First(); node != nullptr; node = node->next) {
    const TextString* token = StringPool::StringOf(node);
    tokens.push_back(token->IsAbsent() ? kAbsent : token->GetText());
  }
  return tokens;
}

TEST(SplitCommandLineTest, Tokens) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // One space ends a token, so two in a row leave an absent token between them; a tab is ordinary
  // text. A quote opens a quoted token only at the token's start. Its closing quote ends that
  // token and begins another, so the space after it ends an absent one: "a b" c gives a b, absent,
  // c. With no space there, as in "ab"cd, the new token is cd.
  const Case cases[] = {
      {"prog -a b", {"prog", "-a", "b"}},
      {"prog  b", {"prog", kAbsent, "b"}},
      {"prog\tb", {"prog\tb"}},
      {"\"C:\\Program Files\\prog.exe\" -a", {"C:\\Program Files\\prog.exe", kAbsent, "-a"}},
      {"prog \"a b\"", {"prog", "a b", kAbsent}},  // a closing quote at the end starts one more token
      {"prog \"a b\" c", {"prog", "a b", kAbsent, "c"}},
      {"prog \"\"", {"prog", kAbsent, kAbsent}},
      {"prog a\"b\"", {"prog", "a\"b\""}},
      {"prog \"ab\"cd", {"prog", "ab", "cd"}},
      {"prog \"unterminated text", {"prog", "unterminated text"}},
      {"prog ", {"prog", kAbsent}},
      {"", {kAbsent}},
      {"\"", {kAbsent}},
      {"prog \xC3\xA9t\xC3\xA9", {"prog", "\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.tokens) << "[" << c.text << "]";
}

TEST(SplitCommandLineTest, NullArguments) {
  StringPool pool;
  EXPECT_FALSE(SplitCommandLine(&pool, nullptr));
  EXPECT_FALSE(SplitCommandLine(nullptr, "prog"));
  EXPECT_EQ(pool.LiveCount(), 0);
}

// A table in the shape of atomfix's.
struct Settings {
  TextString source;
  TextString target;
  // The numeric defaults other than vvbr's are not 0, so an untouched field differs from one set
  // to 0 by bad text. The differing integer types exercise the number options for signed, unsigned
  // and 16-bit fields.
  int32_t width = 320;
  uint32_t height = 240;
  uint16_t asphori = 1;
  uint16_t aspvert = 1;
  int32_t vvbr = 0;
};

Settings Parse(const char* commandLine) {
  Settings s;
  // The entries point into s, so the table must be applied before s is returned and must not
  // outlive it.
  const OptionEntry table[] = {
      TextOption("source", &s.source),       TextOption("target", &s.target),
      NumberOption("width", &s.width),       NumberOption("height", &s.height),
      Number16Option("asphori", &s.asphori), Number16Option("aspvert", &s.aspvert),
      FlagOption("vvbr", &s.vvbr),
  };
  EXPECT_TRUE(ApplyCommandLineOptions(commandLine, table));
  return s;
}

std::string Text(const TextString& text) { return text.IsAbsent() ? kAbsent : text.GetText(); }

TEST(ApplyCommandLineOptionsTest, Fields) {
  struct Case {
    const char* commandLine;
    std::string source;
    std::string target;
    int32_t width;
    uint32_t height;
    uint16_t asphori;
    uint16_t aspvert;
    int32_t vvbr;
  };
  // Option words in a row share the next value: -width -height 480 sets both. An absent token
  // counts as a value, so -width with two spaces before 320 becomes 0 and the 320 is ignored,
  // while a last option with nothing after it keeps its default. 65537 is 0x10001, whose low 16
  // bits are 1. A slash starts an option word on Windows only, since elsewhere it begins absolute
  // paths.
  const Case cases[] = {
      {"prog -source a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
      {"prog --source a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
      {"prog -Source a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
      {"prog ---SOURCE a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
      {"prog -source \"My Videos/a b.mp4\" -width 100", "My Videos/a b.mp4", kAbsent, 100, 240, 1, 1, 0},
      {"prog -width -height 480", kAbsent, kAbsent, 480, 480, 1, 1, 0},
      {"prog -source -target x.mp4", "x.mp4", "x.mp4", 320, 240, 1, 1, 0},
      {"prog -width  320", kAbsent, kAbsent, 0, 240, 1, 1, 0},
      {"prog -width 320px", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"prog -width abc", kAbsent, kAbsent, 0, 240, 1, 1, 0},
      {"prog -width", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"prog -width \" 77\"", kAbsent, kAbsent, 77, 240, 1, 1, 0},
      {"prog -width 99999999999", kAbsent, kAbsent, INT32_MAX, 240, 1, 1, 0},
      {"prog -vvbr 5", kAbsent, kAbsent, 320, 240, 1, 1, 1},
      {"prog -aspvert 4", kAbsent, kAbsent, 320, 240, 1, 4, 0},
      {"prog -asphori 16 -aspvert 9", kAbsent, kAbsent, 320, 240, 16, 9, 0},
      {"prog -asphori 65537", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"prog -source \"\"", "", kAbsent, 320, 240, 1, 1, 0},
      {"prog -source", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"\"C:\\Program Files\\prog.exe\" -source a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
      {"prog -width\t640", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"prog -width=640", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"prog -source \"a\"b", "a", kAbsent, 320, 240, 1, 1, 0},
      {"prog -unknown 5 -width 6", kAbsent, kAbsent, 6, 240, 1, 1, 0},
      {"prog 5 -width 6 7", kAbsent, kAbsent, 6, 240, 1, 1, 0},
      {"prog -source a -source b", "b", kAbsent, 320, 240, 1, 1, 0},
      {"-source a.mp4", kAbsent, kAbsent, 320, 240, 1, 1, 0},  // the first token is the program
#ifndef _WIN32
      // An absolute path is a value, not an option word.
      {"prog -source /videos/in.mp4 -target out.mp4", "/videos/in.mp4", "out.mp4", 320, 240, 1, 1, 0},
      {"prog /source a.mp4", kAbsent, kAbsent, 320, 240, 1, 1, 0},
      {"prog -/source a.mp4", kAbsent, kAbsent, 320, 240, 1, 1, 0},
#else
      {"prog /SOURCE a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
      {"prog -/source a.mp4", "a.mp4", kAbsent, 320, 240, 1, 1, 0},
#endif
  };
  for (const Case& c : cases) {
    const Settings s = Parse(c.commandLine);
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(Text(s.source), c.source);
    EXPECT_EQ(Text(s.target), c.target);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.asphori, c.asphori);
    EXPECT_EQ(s.aspvert, c.aspvert);
    EXPECT_EQ(s.vvbr, c.vvbr);
  }
}

TEST(ApplyCommandLineOptionsTest, ListTakesEveryValueBesideTheLastOne) {
  std::vector<std::string> sources;
  TextString last;
  // Two entries may share a name, and both receive each value: the text keeps the last, the list
  // collects them.
  const OptionEntry table[] = {TextOption("source", &last), TextListOption("source", &sources)};
  ASSERT_TRUE(
      ApplyCommandLineOptions("prog -source a.mp4 -SOURCE \"b c.mp4\" d.mp4 --source  -width 3", table));
  // d.mp4 is missing because the quoted value has already served its option. The double space
  // after --source gives an absent token, stored as empty text.
  EXPECT_EQ(sources, (std::vector<std::string>{"a.mp4", "b c.mp4", ""}));
  EXPECT_STREQ(last.GetText(), "");
  std::vector<std::string> none;
  const OptionEntry other[] = {TextListOption("source", &none)};
  ASSERT_TRUE(ApplyCommandLineOptions("prog -target x.mp4 -source", other));
  EXPECT_TRUE(none.empty());
}

TEST(ApplyCommandLineOptionsTest, FailedSplitAppliesNothing) {
  int32_t width = 320;
  const OptionEntry table[] = {NumberOption("width", &width)};
  EXPECT_FALSE(ApplyCommandLineOptions(nullptr, table));
  EXPECT_EQ(width, 320);
}

TEST(AsciiToIntTest, BehavesLikeAtoi) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading white space and one sign are taken, then digits up to the first other character, so "-
  // 3" gives 0. Unlike plain atoi, null gives 0 and values out of range stop at the nearest limit.
  const Case cases[] = {
      {"42", 42},
      {"  -17x", -17},
      {"+8", 8},
      {"", 0},
      {nullptr, 0},
      {"abc", 0},
      {"\t\n12", 12},
      {"- 3", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(AsciiToInt(c.text), c.value) << (c.text ? c.text : "null");
}

}  // namespace

#ifndef _WIN32
#include "platform/posix/CommandLineForTesting.h"

namespace {

// The text both tools parse: the process's line, or none at all when a
// word holds a double quote, whichever way it came to be there.
TEST(CommandLineForOptionsTest, NoTextWhenAWordHoldsADoubleQuote) {
  struct Case {
    std::vector<const char*> arguments;
    bool usable;
  };
  // The splitter knows no escape for a quote: inside a quoted word it would end the token early
  // and the rest would be read as further words. The text is therefore withheld whole rather than
  // parsed wrongly.
  const Case cases[] = {
      {{"atomfix", "-source", "in.mp4", "-target", "my out.mp4"}, true},
      {{"atomfix", "-source", "in.mp4", "-target", "sub/OUT q\"uote.mp4"}, false},
      {{"atomfix", "-source", "\"in.mp4"}, false},
      {{"atomfix", "-source", "in.mp4\""}, false},
  };
  for (const Case& c : cases) {
    PlatformSetCommandLineForTesting(static_cast<int>(c.arguments.size()), c.arguments.data());
    const char* text = CommandLineForOptions();
    EXPECT_EQ(text != nullptr, c.usable) << GetCommandLineA();
    if (text != nullptr) {
      EXPECT_STREQ(text, GetCommandLineA());
    }
  }
  PlatformSetCommandLineForTesting(-1, nullptr);
}

}  // namespace
#endif
