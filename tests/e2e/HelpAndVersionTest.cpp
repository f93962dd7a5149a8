// The words a newcomer tries first, through the real programs: -help and
// -version answer on standard output and do nothing else, a refused command
// line points to -help on standard error only, and atomfix -brief is the
// full report without the outline of the atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/PackageVersion.h"
#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;
using testsupport::RunAtomfix;
using testsupport::RunProcess;
using testsupport::SplitLines;

const std::string kThumbnailer = std::string(TEST_BINARY_DIR) + "/thumbnailer";
constexpr char kKeyPrompt[] = "Press any key to exit";

// A crash is reported here, so callers need to look only at the exit status and the text.
ProcessResult RunThumbnailer(const std::vector<std::string>& arguments) {
  const ProcessResult run = RunProcess(kThumbnailer, arguments);
  EXPECT_EQ(run.signalNumber, 0) << "thumbnailer ended by a signal";
  return run;
}

// Any name but "atomfix" runs the thumbnailer, so a third tool in the table would need its own
// branch here.
ProcessResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  return tool == "atomfix" ? RunAtomfix(arguments) : RunThumbnailer(arguments);
}

// A file that cannot be opened reads as an empty string, so callers need another check that there
// was something to read.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MakeClip() {
  return ClipMaker::Make(
      "help.mp4", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-c:a", "aac"});
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
// The size test comes first because the subtraction is unsigned and would wrap round for a text
// shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
// Whole lines are compared, so a version that merely begins with the expected one does not match.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines) {
    if (each == line) return true;
  }
  return false;
}

// The option words of a tool's table, as its source writes them:
// SomethingOption("word", ...).
std::set<std::string> TableWords(const std::string& tableSource) {
  const std::string text = ReadBytes(std::string(TEST_SOURCE_DIR) + "/" + tableSource);
  const std::string marker = "Option(\"";
  std::set<std::string> words;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    // The word runs up to the closing quote, whatever characters it holds, so an entry written
    // Option("help", ...) gives help.
    const size_t start = at + marker.size();
    words.insert(text.substr(start, text.find('"', start) - start));
  }
  return words;
}

// The option words the usage lists: the lines "  -word value  meaning" and
// "  -word, -other  meaning".
std::set<std::string> UsageWords(const std::string& usage) {
  std::set<std::string> words;
  for (const std::string& line : SplitLines(usage)) {
    if (!StartsWith(line, "  -")) continue;
    // Two spaces in a row end the names: "  -help, -h  Meaning" leaves "-help, -h". The search
    // starts at 2 to step over the indent, which is itself two spaces.
    const std::string names = line.substr(2, line.find("  ", 2) - 2);
    for (size_t start = 0; start < names.size();) {
      const size_t comma = names.find(", ", start);
      const std::string item =
          names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // Drops the dash and anything after a space: in "-source file" the space is at 7, so six
      // characters from 1 give "source". Without a space the count becomes huge and substr stops
      // at the end of the item.
      words.insert(item.substr(1, item.find(' ') - 1));
      // Steps over the comma and its space; after the last name it jumps to the end, which stops
      // the loop.
      start = comma == std::string::npos ? names.size() : comma + 2;
    }
  }
  return words;
}

// "59.37.100": numbers and dots only, three numbers.
bool IsDottedVersion(const std::string& text) {
  int dots = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  // The count of dots is tested first, so an empty text is turned down before front() and back(),
  // which need at least one character.
  return dots == 2 && text.front() != '.' && text.back() != '.';
}

// The name does several jobs: it picks the program to run, appears in the expected usage, version
// and pointer texts, and names the gtest case. The table's path is relative to the source folder.
struct Tool {
  const char* name;
  const char* tableSource;
};
const Tool kTools[] = {
    {"atomfix", "atomfix/options/AtomfixCommandLine.cpp"},
    {"thumbnailer", "thumbnailer/ThumbnailerOptions.cpp"},
};

class QuestionTest : public testing::TestWithParam<Tool> {};

// Every spelling the option rules read as the word gives the same text, and
// a source and target given with it are left alone.
TEST_P(QuestionTest, HelpPrintsTheUsageAndDoesNothingElse) {
  const Tool& tool = GetParam();
  const ProcessResult help = RunTool(tool.name, {"-help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.err, "");
  // With position 0, rfind matches only at the very start, so nothing may be printed ahead of the
  // usage.
  EXPECT_EQ(help.out.rfind(std::string("Usage: ") + tool.name + " -source", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\nExit status:\n  0  "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n  2  "), std::string::npos) << help.out;
  EXPECT_EQ(SplitLines(help.out).back(), std::string("Manual: man ") + tool.name);
  // Options added to the table later are listed without anyone remembering.
  const std::set<std::string> words = TableWords(tool.tableSource);
  // Guards the comparison below: a table that was moved or written differently would give an empty
  // set, and this fails before two empty sets could agree.
  EXPECT_TRUE(words.count("help") && words.count("h") && words.count("?") && words.count("version"));
  EXPECT_EQ(UsageWords(help.out), words);

  const std::string target = ClipMaker::PathFor(std::string(tool.name) + "-help-target");
  const std::vector<std::vector<std::string>> spellings = {{"--help"},
                                                           {"-h"},
                                                           {"-?"},
                                                           {"-HELP"},
                                                           {"---Help"},
                                                           {"-H"},
                                                           {"-source", "absent.mp4", "-target", target, "-h"},
                                                           {"-width", "-h", "480", "-source", "absent.mp4"}};
  // The absent source would end an ordinary run with an error, so status 0 and the same text show
  // that the question is answered before the source is looked for. In the last row -h stands right
  // after -width, where a value would go, and must still count as the question.
  for (const std::vector<std::string>& arguments : spellings) {
    SCOPED_TRACE(testing::Message() << arguments.front() << " ... (" << arguments.size() << " words)");
    const ProcessResult run = RunTool(tool.name, arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, help.out);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(target)) << "help wrote the target";
}

TEST_P(QuestionTest, ARefusedCommandLinePointsToHelpOnStandardErrorOnly) {
  const Tool& tool = GetParam();
  // The two programs word their refusal differently on standard output, and that text is compared
  // whole; only the pointer on standard error has a common form.
  const std::string stdoutToday =
      tool.name == std::string("atomfix") ? "Invalid arguments\n" : "thumbnailer\ninvalid argument\n";
  const std::string pointer = std::string("Try '") + tool.name + " -help'.\n";
  // No words, a target alone, an empty source, a word with a double quote.
  const std::vector<std::vector<std::string>> refused = {
      {}, {"-target", "out"}, {"-source", ""}, {"-source", "a\"b.mp4"}, {"-helpme"}};
  // The last row shows that a question has to match as a whole word: -helpme is refused with
  // status 2, not read as -help.
  for (const std::vector<std::string>& arguments : refused) {
    SCOPED_TRACE(testing::Message() << arguments.size() << " words");
    const ProcessResult run = RunTool(tool.name, arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, stdoutToday);
    EXPECT_EQ(run.err, pointer);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, QuestionTest, testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionTest, AtomfixPrintsItsOwnVersion) {
  for (const char* word : {"-version", "--VERSION", "-Version"}) {
    const ProcessResult run = RunAtomfix({word, "-source", "absent.mp4"});
    EXPECT_EQ(run.exitStatus, 0) << word;
    EXPECT_EQ(run.out, std::string("atomfix ") + PackageVersion() + "\n") << word;
    EXPECT_EQ(run.err, "");
  }
  // The order on the command line does not decide: -version comes first here and the usage is
  // still what is printed.
  EXPECT_EQ(RunAtomfix({"-version", "-help"}).out.rfind("Usage: ", 0), 0u) << "help wins";
}

// The versions come from the modules the program loads, not from its own
// build: the component's FFmpeg and the codec module's libjpeg-turbo.
TEST(VersionTest, ThumbnailerPrintsWhatItsModulesLoaded) {
  const ProcessResult run = RunThumbnailer({"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  const std::string version = PackageVersion();
  const std::vector<std::string> lines = SplitLines(run.out);
  // Stops the test here if the output is too short, since the next check indexes the first line
  // directly.
  ASSERT_GE(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "thumbnailer " + version);
  EXPECT_TRUE(HasLine(lines, "framecapture " + version)) << run.out;
  EXPECT_TRUE(HasLine(lines, "tqjpeg " + version)) << run.out;
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    // Splits at the first space, so "libavcodec 59.37.100" gives the library and its version. A
    // line with no space would make the second substr throw, so the output must keep to a name
    // followed by a value.
    const std::string name = line.substr(0, line.find(' '));
    const std::string rest = line.substr(name.size() + 1);
    seen.insert(name);
    if (StartsWith(name, "libav") || name == "libswscale") {
      EXPECT_TRUE(IsDottedVersion(rest)) << line;
    }
    if (name == "FFmpeg") {
      EXPECT_FALSE(rest.empty());
    }
    // Two separate lines tell the build from the run: libjpeg-turbo carries the version the module
    // was compiled with, libjpeg the library that was loaded. Splitting at the space keeps the two
    // names apart.
    if (name == "libjpeg-turbo") {
      EXPECT_TRUE(EndsWith(line, " (built with)")) << line;
    }
    if (name == "libjpeg") {
      EXPECT_NE(line.find(" (loaded: "), std::string::npos) << line;
      EXPECT_NE(line.find("libjpeg-turbo"), std::string::npos) << line;
    }
  }
  // The checks in the loop above apply only to lines that are present; this one makes a line that
  // is absent a failure.
  for (const char* name :
       {"FFmpeg", "libavformat", "libavcodec", "libswscale", "libavutil", "libjpeg-turbo", "libjpeg"}) {
    EXPECT_TRUE(seen.count(name)) << name << " not in\n" << run.out;
  }
  // The FFmpeg that ffmpeg itself runs on ("libavcodec     59. 37.100 / ...")
  // is the one the component loads.
  const ProcessResult ffmpeg = RunProcess("ffmpeg", {"-hide_banner", "-version"});
  const size_t avcodec = ffmpeg.out.find("libavcodec ");
  // The comparison is skipped when ffmpeg gives no such line, for example because it is not
  // installed.
  if (avcodec != std::string::npos) {
    // The 11 is the length of "libavcodec " with its space. The text up to " /" still has padding
    // inside, so "    59. 37.100" becomes "59.37.100" once the spaces are erased, the form the
    // thumbnailer prints.
    std::string running = ffmpeg.out.substr(avcodec + 11, ffmpeg.out.find(" /", avcodec) - avcodec - 11);
    running.erase(std::remove(running.begin(), running.end(), ' '), running.end());
    EXPECT_TRUE(HasLine(lines, "libavcodec " + running)) << running << "\n" << run.out;
  }
}

TEST(VersionTest, ThumbnailerSaysWhichModuleItCouldNotLoad) {
  // The child inherits this variable, and the final 1 replaces a value already set. It is removed
  // straight after the run so that later tests in this process do not get the bad path.
  setenv("TORVANE_REGISTRY", "/nonexistent/registry.reg", 1);
  const ProcessResult run = RunThumbnailer({"-version"});
  unsetenv("TORVANE_REGISTRY");
  EXPECT_EQ(run.exitStatus, 0);
  bool said = false;
  for (const std::string& line : SplitLines(run.out)) {
    // Only the fixed words and the closing bracket are compared, which leaves the reason between
    // the brackets free to vary.
    said = said || (StartsWith(line, "frame-capture component: not available (") && EndsWith(line, ")"));
  }
  EXPECT_TRUE(said) << run.out;
  EXPECT_NE(run.out.find("\ntqjpeg "), std::string::npos) << "the codec module is found without the registry";
}

// On a terminal atomfix waits for a key after a run; an answer to a
// question is on the screen already and needs no wait.
TEST(VersionTest, NeitherWaitsForAKeyOnATerminal) {
  for (const char* word : {"-help", "-version"}) {
    const testsupport::TerminalResult run =
        testsupport::RunInTerminal(testsupport::AtomfixPath(), {word}, kKeyPrompt, "x", 20000);
    // The prompt must not appear and the program must end by itself; a run stuck waiting for a key
    // would show up as a timeout.
    EXPECT_FALSE(run.sawPrompt) << word;
    EXPECT_FALSE(run.timedOut) << word;
    EXPECT_EQ(run.exitStatus, 0) << word;
  }
}

// The outline: the reader's line per atom, and the rewrite's listings with
// their markers and totals.
bool IsOutlineLine(const std::string& line) {
  if (StartsWith(line, "Total Size: ")) return true;
  if (StartsWith(line, "-") && (EndsWith(line, "<org>") || EndsWith(line, "</org>") ||
                                EndsWith(line, "<dump>") || EndsWith(line, "</dump>")))
    return true;
  // "\t\t6468746d = mdhd: 32 bytes", "7461646d = mdat // Size: 42254 bytes."
  const size_t label = line.find_first_not_of('\t');
  const size_t equals = line.find(" = ");
  // Refuses lines with nothing before the " = ". In "\t\t6468746d = mdhd: 32 bytes" the label
  // starts at 2 and the sign at 10, leaving eight characters to test as hex digits. A verdict such
  // as "Major brand != MSNV" has no " = " with a space on both sides, so it is kept.
  if (label == std::string::npos || equals == std::string::npos || equals == label) return false;
  for (size_t i = label; i < equals; ++i) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char may
    // hold.
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
  }
  return EndsWith(line, " bytes") || EndsWith(line, " bytes.");
}

// Builds the expected -brief report from a full one, keeping the order and any repeated lines, so
// the comparisons also catch lines that moved or went missing.
std::vector<std::string> WithoutOutline(const std::string& out) {
  std::vector<std::string> kept;
  for (const std::string& line : SplitLines(out)) {
    if (!IsOutlineLine(line)) kept.push_back(line);
  }
  return kept;
}

TEST(BriefTest, TheVerdictWithoutTheOutline) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = MakeClip();
  ASSERT_FALSE(clip.empty());
  const ProcessResult full = RunAtomfix({"-source", clip});
  const ProcessResult brief = RunAtomfix({"-source", clip, "-brief"});
  EXPECT_EQ(brief.exitStatus, full.exitStatus);
  EXPECT_EQ(full.exitStatus, 1) << "an encoder's clip is no PSP file";
  // If the filter recognised no line at all, the comparison below would ask only that both reports
  // be equal; this makes sure it removed something.
  ASSERT_GT(SplitLines(full.out).size(), WithoutOutline(full.out).size()) << "the full report has an outline";
  EXPECT_EQ(SplitLines(brief.out), WithoutOutline(full.out));
  // In the full report the outline comes before this line, so the brief one has to open with it.
  EXPECT_EQ(brief.out.rfind("Analyze result is 0\n", 0), 0u) << brief.out;
  EXPECT_EQ(SplitLines(brief.out).back(), "This file is incompatible with PSP.");
}

TEST(BriefTest, TheRewriteWithoutTheOutlineWritesTheSameFile) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = MakeClip();
  ASSERT_FALSE(clip.empty());
  const std::string fullTarget = ClipMaker::PathFor("help-full.mp4");
  const std::string briefTarget = ClipMaker::PathFor("help-brief.mp4");
  const ProcessResult full = RunAtomfix({"-source", clip, "-target", fullTarget});
  const ProcessResult brief = RunAtomfix({"--BRIEF", "-source", clip, "-target", briefTarget});
  EXPECT_EQ(full.exitStatus, 0) << full.out;
  EXPECT_EQ(brief.exitStatus, 0) << brief.out;
  // The rewrite prints listings of its own besides the reader's outline, and -brief must drop both
  // while the remaining lines stay in order.
  EXPECT_EQ(SplitLines(brief.out), WithoutOutline(full.out));
  EXPECT_EQ(SplitLines(brief.out).back(), "Flush result is 0");
  // The option may change only what is printed, so the two targets must agree byte for byte.
  EXPECT_EQ(ReadBytes(briefTarget), ReadBytes(fullTarget));
  // A separate run judges the brief target, which shows that the equal bytes are a complete,
  // compatible file and that -brief also works on a report with status 0.
  const ProcessResult judged = RunAtomfix({"-brief", "-source", briefTarget});
  EXPECT_EQ(judged.exitStatus, 0);
  EXPECT_EQ(SplitLines(judged.out), WithoutOutline(RunAtomfix({"-source", briefTarget}).out));
  EXPECT_EQ(SplitLines(judged.out).back(), "This file is compatible with PSP.");
}

// A source that is not read whole: the refusal and the status stay.
TEST(BriefTest, FailuresKeepTheirLinesAndStatus) {
  // Nothing creates this path, so the run fails at the source, before there is an outline to leave
  // out.
  const std::string missing = ClipMaker::PathFor("help-absent.mp4");
  const ProcessResult run = RunAtomfix({"-brief", "-source", missing});
  EXPECT_EQ(run.exitStatus, 3);
  // Comparing the whole output shows that -brief neither hides the refusal nor adds a line to it.
  EXPECT_EQ(run.out, "File not found\n");
}

}  // namespace
