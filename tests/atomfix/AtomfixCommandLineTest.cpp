/*
 * Feeds whole command lines to ParseText and compares the fields it leaves behind: paths, numbers,
 * flags and the record of which settings were given. Every parse starts from a fresh
 * AtomfixCommandLine, so nothing carries over from one line to the next. ParseText is expected to
 * return S_OK for each line here, even one with an unknown word, a missing value or no source, so
 * the fields are what tell the cases apart. The last test reads the usage text, which needs no
 * parse.
 */
#include "atomfix/options/AtomfixCommandLine.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// Folds an absent text and a present but empty one into the same "", so a comparison through this
// helper can't tell them apart. Tests that care about the difference ask IsAbsent directly.
std::string Text(const TextString& text) {
  return text.IsAbsent() ? std::string() : std::string(text.GetText());
}

TEST(AtomfixCommandLineTest, DefaultsWithOnlyASource) {
  AtomfixCommandLine commandLine;
  EXPECT_EQ(S_OK, commandLine.ParseText("atomfix -source a.mp4"));
  const AtomfixOptions& o = commandLine.Options;
  EXPECT_EQ(Text(commandLine.SourcePath), "a.mp4");
  // Asked through IsAbsent, because Text would also give "" for a path that was present and empty.
  EXPECT_TRUE(commandLine.TargetPath.IsAbsent());
  EXPECT_TRUE(commandLine.ConfigText.IsAbsent());
  EXPECT_TRUE(commandLine.MapText.IsAbsent());
  EXPECT_EQ(o.vkbit, 0u);
  EXPECT_EQ(o.vmaxkbit, 0u);
  EXPECT_EQ(o.frmrate, 30000u);
  EXPECT_EQ(o.frmscale, 1001u);
  EXPECT_EQ(o.width, 320u);
  EXPECT_EQ(o.height, 240u);
  EXPECT_EQ(o.asphori, 1);
  EXPECT_EQ(o.aspvert, 1);
  EXPECT_EQ(o.akbit, 0u);
  EXPECT_EQ(o.amaxkbit, 0u);
  EXPECT_EQ(o.sampling, 24000u);
  EXPECT_EQ(o.channels, 2u);
  EXPECT_EQ(o.vvbr, 0u);
  EXPECT_EQ(o.interlace, 0u);
  EXPECT_EQ(o.avbr, 0u);
  EXPECT_EQ(o.timescale, 90000u);
}

// Each row carries the expected value of every field the test compares, not just the one its
// command line is about. A row for -width thereby also proves that height, both aspect parts and
// vvbr kept their defaults of 240, 1, 1 and 0.
struct OptionCase {
  const char* name;
  const char* commandLine;
  const char* source;
  const char* target;
  uint32_t width;
  uint32_t height;
  uint16_t asphori;
  uint16_t aspvert;
  uint32_t vvbr;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// OptionCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const OptionCase& row, std::ostream* out) { *out << row.name; }

class OptionTableTest : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTableTest, FillsTheFields) {
  const OptionCase& c = GetParam();
  AtomfixCommandLine commandLine;
  EXPECT_EQ(commandLine.ParseText(c.commandLine), S_OK);
  EXPECT_EQ(Text(commandLine.SourcePath), c.source);
  EXPECT_EQ(Text(commandLine.TargetPath), c.target);
  EXPECT_EQ(commandLine.Options.width, c.width);
  EXPECT_EQ(commandLine.Options.height, c.height);
  EXPECT_EQ(commandLine.Options.asphori, c.asphori);
  EXPECT_EQ(commandLine.Options.aspvert, c.aspvert);
  EXPECT_EQ(commandLine.Options.vvbr, c.vvbr);
}

// An option word marks its setting as waiting, and the next value goes to every waiting setting:
// "-width -height 480" sets both to 480. Single spaces separate tokens, so the two spaces in
// "-width  320" enclose an empty token; it is taken as the value and gives 0, and 320 then finds
// nothing waiting. In "-asphori 65537" the number is 0x10001, of which a 16-bit field keeps 1.
// "-5" starts like an option word, so it is no value and width stays 320. A tab separates nothing:
// "-width\t480" is one unknown word.
const OptionCase kOptionCases[] = {
    {"DoubleDash", "atomfix --source a.mp4", "a.mp4", "", 320, 240, 1, 1, 0},
    {"MixedCase", "atomfix -Source a.mp4 -TARGET b.mp4", "a.mp4", "b.mp4", 320, 240, 1, 1, 0},
#ifdef _WIN32
    // On Windows "/" starts an option word as "-" does; paths have drives
    // and backslashes.
    {"SlashStartsAnOptionWord", "atomfix /source a.mp4 /Target b.mp4", "a.mp4", "b.mp4", 320, 240, 1, 1, 0},
    {"WindowsPathsAreValues", "atomfix -source C:\\videos\\in.mp4 -target \\out\\x.mp4", "C:\\videos\\in.mp4",
     "\\out\\x.mp4", 320, 240, 1, 1, 0},
#else
    // On POSIX a leading slash starts a path, not an option word.
    {"AbsolutePathsAreValues", "atomfix -source /videos/in.mp4 -target /out/x.mp4", "/videos/in.mp4",
     "/out/x.mp4", 320, 240, 1, 1, 0},
    {"SlashIsNoOptionPrefix", "atomfix /source a.mp4", "", "", 320, 240, 1, 1, 0},
#endif
    {"QuotedPathWithSpaces", "atomfix -source \"my clip.mp4\" -width 480", "my clip.mp4", "", 480, 240, 1, 1,
     0},
    {"QuotedProgramPath", "\"/opt/my tools/atomfix\" -source a.mp4", "a.mp4", "", 320, 240, 1, 1, 0},
    {"CharactersAfterAClosingQuote", "atomfix -source \"a b\"c -width 10", "a b", "", 10, 240, 1, 1, 0},
    {"MarksOutliveTheirToken", "atomfix -width -height 480", "", "", 480, 480, 1, 1, 0},
    {"BothPathsTakeOneValue", "atomfix -source -target x.mp4", "x.mp4", "x.mp4", 320, 240, 1, 1, 0},
    {"EmptyTokenIsAValue", "atomfix -width  320", "", "", 0, 240, 1, 1, 0},
    {"AtoiStopsAtALetter", "atomfix -width 320px", "", "", 320, 240, 1, 1, 0},
    {"NoDigitsGiveZero", "atomfix -width abc", "", "", 0, 240, 1, 1, 0},
    {"WordWithoutValue", "atomfix -width", "", "", 320, 240, 1, 1, 0},
    {"FlagTakesNoValue", "atomfix -vvbr 5", "", "", 320, 240, 1, 1, 1},
    {"OneAspectPart", "atomfix -aspvert 4", "", "", 320, 240, 1, 4, 0},
    {"BothAspectParts", "atomfix -asphori 16 -aspvert 9", "", "", 320, 240, 16, 9, 0},
    {"SixteenBitFieldKeepsTheLowBits", "atomfix -asphori 65537", "", "", 320, 240, 1, 1, 0},
    {"EmptyQuotedSource", "atomfix -source \"\"", "", "", 320, 240, 1, 1, 0},
    {"SourceWithoutValue", "atomfix -source", "", "", 320, 240, 1, 1, 0},
    {"TabJoinsWordAndValue", "atomfix -width\t480", "", "", 320, 240, 1, 1, 0},
    {"NothingIsSplitOffAWord", "atomfix -width=480", "", "", 320, 240, 1, 1, 0},
    {"UnknownWordIsIgnored", "atomfix -colour 7 -height 100", "", "", 320, 100, 1, 1, 0},
    {"NegativeNumberIsAWord", "atomfix -width -5", "", "", 320, 240, 1, 1, 0},
};

// The row name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OptionTableTest, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

// The numeric options get nine different values, 1 to 9, so a value stored in a neighbour's field
// fails the test instead of passing by coincidence.
TEST(AtomfixCommandLineTest, EveryOptionReachesItsField) {
  AtomfixCommandLine commandLine;
  EXPECT_EQ(
      S_OK,
      commandLine.ParseText(
          "atomfix -config c.ini -map m.txt -vkbit 1 -vmaxkbit 2 -akbit 3 -amaxkbit 4 -sampling 5 -channels 6 "
          "-frmrate 7 -frmscale 8 -timescale 9 -avbr -interlace"));
  const AtomfixOptions& o = commandLine.Options;
  EXPECT_EQ(Text(commandLine.ConfigText), "c.ini");
  EXPECT_EQ(Text(commandLine.MapText), "m.txt");
  EXPECT_EQ(o.vkbit, 1u);
  EXPECT_EQ(o.vmaxkbit, 2u);
  EXPECT_EQ(o.akbit, 3u);
  EXPECT_EQ(o.amaxkbit, 4u);
  EXPECT_EQ(o.sampling, 5u);
  EXPECT_EQ(o.channels, 6u);
  EXPECT_EQ(o.frmrate, 7u);
  EXPECT_EQ(o.frmscale, 8u);
  EXPECT_EQ(o.timescale, 9u);
  EXPECT_EQ(o.avbr, 1u);
  EXPECT_EQ(o.interlace, 1u);
  // The one flag left off the line: it must stay 0 although the other two, -avbr and -interlace,
  // were set.
  EXPECT_EQ(o.vvbr, 0u);
}

// A setting counts as given only once a value reached it: the source
// supplies every other one.
TEST(AtomfixCommandLineTest, RecordsWhichSettingsWereGiven) {
  const struct {
    const char* line;
    // Members a row doesn't name are false. Designated initializers must follow the declaration
    // order of OptionsGiven, so a new row has to list its members in that order.
    OptionsGiven given;
  } cases[] = {
      {"atomfix -source a.mp4", {}},
      {"atomfix -width", {}},  // a word without a value sets nothing
      {"atomfix -width -height 480", {.width = true, .height = true}},
      {"atomfix -WIDTH 320", {.width = true}},   // given, even at the default
      {"atomfix -width  320", {.width = true}},  // the empty token is the value
      {"atomfix -frmscale 1000", {.frmscale = true}},
      {"atomfix -aspvert 4 -sampling 48000 -channels 1",
       {.aspvert = true, .sampling = true, .channels = true}},
      {"atomfix -vkbit 1 -vmaxkbit 2 -akbit 3 -amaxkbit 4 -asphori 5 -frmrate 6",
       {.vkbit = true, .vmaxkbit = true, .frmrate = true, .asphori = true, .akbit = true, .amaxkbit = true}},
      {"atomfix -timescale 600 -vvbr -colour 3", {}},  // settings the source never gives
  };
  for (const auto& c : cases) {
    AtomfixCommandLine commandLine;
    EXPECT_EQ(S_OK, commandLine.ParseText(c.line));
    const OptionsGiven& g = commandLine.Given;
    // Both arrays list the members in the same order, so the index in a failure message identifies
    // the field: 4 is width, 8 is akbit. A member added to OptionsGiven is compared only once it
    // stands at the same place in both.
    const bool got[] = {g.vkbit,   g.vmaxkbit, g.frmrate, g.frmscale, g.width,    g.height,
                        g.asphori, g.aspvert,  g.akbit,   g.amaxkbit, g.sampling, g.channels};
    const bool want[] = {c.given.vkbit, c.given.vmaxkbit, c.given.frmrate,  c.given.frmscale,
                         c.given.width, c.given.height,   c.given.asphori,  c.given.aspvert,
                         c.given.akbit, c.given.amaxkbit, c.given.sampling, c.given.channels};
    for (size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], want[i]) << c.line << " field " << i;
  }
}

// A quoted empty value still counts as a value: the target becomes present with length 0, unlike
// the absent target of a line that never mentions it.
TEST(AtomfixCommandLineTest, EmptyValueGivesAPresentEmptyText) {
  AtomfixCommandLine commandLine;
  EXPECT_EQ(S_OK, commandLine.ParseText("atomfix -target \"\""));
  EXPECT_FALSE(commandLine.TargetPath.IsAbsent());
  EXPECT_EQ(commandLine.TargetPath.Length(), 0u);
}

// The questions and -brief are flags: they take no value, so a waiting
// option still gets the next one, and every spelling the rules allow works.
TEST(AtomfixCommandLineTest, QuestionsAndBriefAreFlags) {
  const struct {
    const char* line;
    // The width column shows whether a flag used up a waiting option: in "-width -h 480" the flag
    // sets help and 480 must still reach width.
    uint32_t help, version, brief, width;
  } cases[] = {
      {"atomfix -source a.mp4", 0, 0, 0, 320},
      {"atomfix -help", 1, 0, 0, 320},
      {"atomfix --HELP", 1, 0, 0, 320},
      {"atomfix -h", 1, 0, 0, 320},
      {"atomfix -?", 1, 0, 0, 320},
      {"atomfix -width -h 480", 1, 0, 0, 480},
      {"atomfix -width -? 480", 1, 0, 0, 480},
      {"atomfix -Version -brief", 0, 1, 1, 320},
      {"atomfix -hel -vers -b", 0, 0, 0, 320},  // no word is cut short
#ifdef _WIN32
      {"atomfix /?", 1, 0, 0, 320},
#else
      {"atomfix /?", 0, 0, 0, 320},  // a path, not a word
#endif
  };
  for (const auto& c : cases) {
    AtomfixCommandLine commandLine;
    EXPECT_EQ(S_OK, commandLine.ParseText(c.line));
    EXPECT_EQ(commandLine.HelpWanted, c.help) << c.line;
    EXPECT_EQ(commandLine.VersionWanted, c.version) << c.line;
    EXPECT_EQ(commandLine.Brief, c.brief) << c.line;
    EXPECT_EQ(commandLine.Options.width, c.width) << c.line;
  }
}

TEST(AtomfixCommandLineTest, UsageShowsTheDefaultsOfTheTable) {
  const std::string usage = AtomfixCommandLine::Usage();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test: 0 on a match, npos otherwise.
  EXPECT_EQ(usage.rfind("Usage: atomfix -source in.mp4 ", 0), 0u);
  // The line breaks at both ends pin the complete line, column spacing included. The 320 in it has
  // to agree with the default that the first test expects from the parser.
  EXPECT_NE(usage.find("\n  -width pixels     picture width (default: the source's, else 320)\n"),
            std::string::npos)
      << usage;
  EXPECT_NE(usage.find("\n  -timescale n      time scale of the rewritten movie (default: 90000)\n"),
            std::string::npos)
      << usage;
  EXPECT_NE(usage.find("\n  -help, -h, -?     print this help and exit\n"), std::string::npos) << usage;
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
