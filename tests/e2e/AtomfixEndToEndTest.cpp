// The atomfix program run as a user would run it, on clips made with ffmpeg
// and on files built in code; checks its transcript and exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/AtomBuilder.h"
#include "tests/support/AtomLayout.h"
#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"

namespace {

using testsupport::AtomRecord;
using testsupport::Bytes;
using testsupport::ClipMaker;
using testsupport::ProcessResult;
using testsupport::RunAtomfix;
using Lines = std::vector<std::string>;

const std::string& kAtomfix = testsupport::AtomfixPath();

Lines OutputLines(const ProcessResult& result) { return testsupport::SplitLines(result.out); }
// The output without the playback report, which tests of its own check.
Lines LayoutLines(const ProcessResult& result) {
  return testsupport::WithoutPlaybackReport(OutputLines(result));
}

std::string WriteFixture(const std::string& name, const Bytes& bytes) {
  const std::string path = ClipMaker::PathFor(name);
  EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
  return path;
}

// What the outline line of an atom must read, from an independent parse.
std::string OutlineLine(const AtomRecord& atom) {
  uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<uint8_t>(atom.type[i]);
  std::ostringstream line;
  line << std::string(atom.depth + 1, '\t') << std::hex << number << std::dec << " = " << atom.type << ": "
       << atom.size << " bytes";
  return line.str();
}

Lines ExpectedOutline(const std::string& file) {
  Lines lines;
  for (const AtomRecord& atom : testsupport::ReadAtomLayout(file)) lines.push_back(OutlineLine(atom));
  return lines;
}

Lines Joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Two seconds of picture and sound, as a typical encoder writes them.
std::vector<std::string> ClipArguments(std::vector<std::string> extra) {
  std::vector<std::string> arguments = {"-f",       "lavfi",   "-i",   "testsrc2=size=320x240:rate=30",
                                        "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=24000",
                                        "-f",       "lavfi",   "-i",   "sine=frequency=880:sample_rate=24000",
                                        "-t",       "2",       "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-c:a", "aac"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

struct ClipCase {
  const char* name;
  std::vector<std::string> extraArguments;
  Lines problems;
};
void PrintTo(const ClipCase& row, std::ostream* out) { *out << row.name; }

// What every encoder's output lacks for the PSP.
const Lines kUsualProblems = {"Major brand != MSNV", "Minor brand != MSNV", "'uuid:PROF' not found",
                              "'uuid:USMT' not found on moov", "'uuid:USMT' not found on 'trak's"};

class ClipVerdictTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipVerdictTest, OutlineMatchesTheFileAndTheVerdictIsIncompatible) {
  SKIP_WITHOUT_FFMPEG();
  const ClipCase& c = GetParam();
  const std::string clip = ClipMaker::Make(std::string(c.name) + ".mp4", ClipArguments(c.extraArguments));
  ASSERT_FALSE(clip.empty());
  const Lines outline = ExpectedOutline(clip);
  ASSERT_GT(outline.size(), 20u);

  ProcessResult result = RunAtomfix({"-source", clip});
  EXPECT_EQ(LayoutLines(result),
            Joined({outline, {"Analyze result is 0"}, c.problems, {"This file is incompatible with PSP."}}));
  EXPECT_EQ(result.exitStatus, 1);
}

const ClipCase kClipCases[] = {
    {"MediaDataBeforeMovie", {"-map", "0:v", "-map", "1:a"}, kUsualProblems},
    {"MovieFirst", {"-map", "0:v", "-map", "1:a", "-movflags", "+faststart"}, kUsualProblems},
    {"SeveralTracksAndMetadata",
     {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-metadata", "title=Several tracks"},
     kUsualProblems},
    {"VideoOnly",
     {"-map", "0:v"},
     {"Major brand != MSNV", "Minor brand != MSNV", "'uuid:PROF' not found", "'uuid:USMT' not found on moov",
      "probably elementary stream"}},
};

INSTANTIATE_TEST_SUITE_P(Clips, ClipVerdictTest, testing::ValuesIn(kClipCases),
                         [](const testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

TEST(ClipLayoutTest, ClipsHaveTheLayoutsTheirNamesPromise) {
  SKIP_WITHOUT_FFMPEG();
  auto topLevelTypes = [](const std::string& file) {
    std::string types;
    for (const AtomRecord& atom : testsupport::ReadAtomLayout(file))
      if (atom.depth == 0) types += atom.type + " ";
    return types;
  };
  const std::string later =
      ClipMaker::Make("MediaDataBeforeMovie.mp4", ClipArguments({"-map", "0:v", "-map", "1:a"}));
  const std::string first = ClipMaker::Make(
      "MovieFirst.mp4", ClipArguments({"-map", "0:v", "-map", "1:a", "-movflags", "+faststart"}));
  EXPECT_EQ(topLevelTypes(later), "ftyp free mdat moov ");
  EXPECT_EQ(topLevelTypes(first), "ftyp moov free mdat ");
  const std::string several = ClipMaker::Make(
      "SeveralTracksAndMetadata.mp4",
      ClipArguments({"-map", "0:v", "-map", "1:a", "-map", "2:a", "-metadata", "title=Several tracks"}));
  const auto layout = testsupport::ReadAtomLayout(several);
  EXPECT_EQ(testsupport::FindAtomsByPath(layout, "moov/trak").size(), 3u);
  EXPECT_EQ(testsupport::FindAtomsByPath(layout, "moov/udta/meta").size(), 1u);
}

TEST(AtomfixTranscriptTest, CompatibleFileBuiltInCode) {
  const std::string file = WriteFixture("compatible.mp4", testsupport::MakePspCompatibleFile());
  ProcessResult result = RunAtomfix({"-source", file});
  EXPECT_EQ(LayoutLines(result),
            Joined({ExpectedOutline(file), {"Analyze result is 0", "This file is compatible with PSP."}}));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(AtomfixTranscriptTest, NoSourceIsInvalidArguments) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-target", ClipMaker::PathFor("x.mp4")}, {"-source", ""}}) {
    ProcessResult result = RunAtomfix(arguments);
    EXPECT_EQ(OutputLines(result), Lines{"Invalid arguments"});
    EXPECT_EQ(result.exitStatus, 2);
  }
}

TEST(AtomfixTranscriptTest, MissingSourceIsNotFound) {
  ProcessResult result = RunAtomfix({"-source", ClipMaker::PathFor("missing.mp4")});
  EXPECT_EQ(OutputLines(result), Lines{"File not found"});
  EXPECT_EQ(result.exitStatus, 3);
}

TEST(AtomfixTranscriptTest, UnwritableTargetsAreRefusedAfterTheOutline) {
  const std::string file = WriteFixture("probe-source.mp4", testsupport::MakePspCompatibleFile());
  const std::string folderTarget = ClipMaker::PathFor("a-folder");
  std::filesystem::create_directories(folderTarget);
  for (const std::string& target : {ClipMaker::PathFor("no/such/folder/out.mp4"), folderTarget}) {
    ProcessResult result = RunAtomfix({"-source", file, "-target", target});
    EXPECT_EQ(OutputLines(result),
              Joined({ExpectedOutline(file), {"Analyze result is 0", "Can't write to output file"}}))
        << target;
    EXPECT_EQ(result.exitStatus, 4);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
}

struct MalformedCase {
  const char* name;
  Bytes file;
  Lines lines;
};
void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }

class MalformedFileTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFileTest, EndsWithTheException) {
  const MalformedCase& c = GetParam();
  const std::string file = WriteFixture(std::string(c.name) + ".mp4", c.file);
  ProcessResult result = RunAtomfix({"-source", file});
  EXPECT_EQ(OutputLines(result), c.lines);
  EXPECT_EQ(result.exitStatus, 5);
}

const MalformedCase kMalformedCases[] = {
    {"ImpossibleFirstLength",
     testsupport::AtomBuilder("ftyp").FourCC("isom").BuildWithSize(0x7FFFFFFF),
     {"incorrect length: 2147483647 / 12", "exception: 80420065"}},
    // Size 0 means "to the end of the file" at the top level only.
    {"ZeroLengthInsideAContainer",
     testsupport::MakeContainer("moov", {testsupport::AtomBuilder("free").Zeros(8).BuildWithSize(0)}),
     {"\t766f6f6d = moov: 24 bytes", "incorrect length: 0 / 16", "exception: 80420065"}},
    {"ControlByteInType",
     testsupport::MakeContainer("stbl", {testsupport::MakeAtom("co\x06"
                                                               "4",
                                                               Bytes(8))}),
     {"\t6c627473 = stbl: 24 bytes", "incorrect fourcc: 34066f63", "exception: 80420065"}},
};

INSTANTIATE_TEST_SUITE_P(Files, MalformedFileTest, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(AtomfixTranscriptTest, SourceOfTwoGigabytesIsRefused) {
  const std::string file = WriteFixture("huge.mp4", testsupport::MakePspCompatibleFile());
  std::filesystem::resize_file(file, 0x80000000u);  // sparse: no disk space used
  ProcessResult result = RunAtomfix({"-source", file});
  std::filesystem::remove(file);
  EXPECT_EQ(OutputLines(result), (Lines{"File too large: 2 GiB or more", "exception: 80420065"}));
  EXPECT_EQ(result.exitStatus, 5);
}

// A file of nothing but empty atoms, one every 8 bytes, written a block at
// a time: the peak size of a program counts the test's own memory at its
// start, which must stay small.
std::string WriteEmptyAtoms(const std::string& name, size_t count) {
  const std::string path = ClipMaker::PathFor(name);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const Bytes atom = testsupport::MakeAtom("free");
  constexpr size_t kAtomsABlock = 8192;
  Bytes block;
  for (size_t i = 0; i < kAtomsABlock; ++i) block.insert(block.end(), atom.begin(), atom.end());
  for (size_t written = 0; written < count; written += kAtomsABlock) {
    const size_t atoms = std::min(kAtomsABlock, count - written);
    file.write(reinterpret_cast<const char*>(block.data()),
               static_cast<std::streamsize>(atoms * atom.size()));
  }
  EXPECT_TRUE(file.good());
  return path;
}

// A file may hold 16384 atoms and one more for every 1024 bytes: a file of
// that many empty atoms is read, one more is refused before its outline
// line.
TEST(AtomfixTranscriptTest, TheAtomCountFollowsTheFileSize) {
  const std::string most = WriteEmptyAtoms("most-atoms.mp4", 16513);
  const ProcessResult read = RunAtomfix({"-source", most});
  EXPECT_EQ(read.exitStatus, 1);
  EXPECT_EQ(read.out.find("Too many atoms"), std::string::npos);
  EXPECT_EQ(OutputLines(read).back(), "This file is incompatible with PSP.");

  const std::string tooMany = WriteEmptyAtoms("too-many-atoms.mp4", 16514);
  const ProcessResult refused = RunAtomfix({"-source", tooMany});
  EXPECT_EQ(refused.exitStatus, 5);
  const Lines lines = OutputLines(refused);
  ASSERT_EQ(lines.size(), 16513u + 2);
  EXPECT_EQ(lines[16513], "Too many atoms: more than 16513 in a file of 132112 bytes");
  EXPECT_EQ(lines[16514], "exception: 80420065");
}

// 40 MiB of empty atoms (five million of them) would each cost a node: the
// judge and the rewrite both refuse the file within a generous budget. A
// tree of every atom took 1.3 GiB and a minute and a half; refused, the file
// takes half a second and tens of MiB under the sanitizers, and the time
// allowed leaves room for a machine busy with the other tests.
TEST(AtomfixTranscriptTest, AFileOfEmptyAtomsIsRefusedWithinItsBudget) {
  const std::string file = WriteEmptyAtoms("empty-atoms.mp4", 40 * 1024 * 1024 / 8);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-source", file},
        std::vector<std::string>{"-source", file, "-target", ClipMaker::PathFor("empty-atoms-psp.mp4")}}) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = RunAtomfix(arguments);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exitStatus, 5);
    const Lines lines = OutputLines(result);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Too many atoms: more than 57344 in a file of 41943040 bytes");
    EXPECT_EQ(lines.back(), "exception: 80420065");
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    // The peak the runner reports counts the test's own pages as the
    // program starts (tens of MiB under the sanitizers); the program alone
    // takes about 25 MiB, a tree of five million nodes took 1.3 GiB.
    EXPECT_LT(result.peakResidentKb, 128 * 1024);
  }
  std::filesystem::remove(file);
  EXPECT_FALSE(std::filesystem::exists(ClipMaker::PathFor("empty-atoms-psp.mp4")));
}

TEST(AtomfixTranscriptTest, CutFileReportsTheStreamCodeAndStillJudges) {
  // moov declared past the end of the file, its one child complete.
  const Bytes file = testsupport::Concat({testsupport::MakeFtyp("MSNV", "0000", {"MSNV"}),
                                          testsupport::MakeAtom("free", Bytes(92)),
                                          testsupport::AtomBuilder("moov")
                                              .Append(testsupport::MakeAtom("mvhd", Bytes(100)))
                                              .BuildWithSize(200)});
  const std::string path = WriteFixture("cut.mp4", file);
  ProcessResult result = RunAtomfix({"-source", path});
  EXPECT_EQ(OutputLines(result),
            (Lines{"\t70797466 = ftyp: 20 bytes", "\t65657266 = free: 100 bytes",
                   "\t766f6f6d = moov: 200 bytes", "\t\t6468766d = mvhd: 108 bytes",
                   "Analyze result is 80070026", "'uuid:PROF' not found", "'uuid:USMT' not found on moov",
                   "probably elementary stream", "This file is incompatible with PSP."}));
  EXPECT_EQ(result.exitStatus, 1);
}

}  // namespace

namespace {

const char kKeyPrompt[] = "Press any key to exit";

TEST(AtomfixConsoleTest, VisibleConsoleWaitsForOneKey) {
  const std::string file = WriteFixture("console.mp4", testsupport::MakePspCompatibleFile());
  testsupport::TerminalResult result =
      testsupport::RunInTerminal(kAtomfix, {"-source", file}, kKeyPrompt, "x");
  EXPECT_TRUE(result.sawPrompt);
  EXPECT_TRUE(result.waitedAtPrompt);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  const Lines lines = testsupport::SplitLines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "This file is compatible with PSP.");
  EXPECT_EQ(lines.back(), kKeyPrompt);  // the key is not echoed
}

TEST(AtomfixConsoleTest, ErrorRoadsWaitToo) {
  testsupport::TerminalResult result =
      testsupport::RunInTerminal(kAtomfix, {"-source", ClipMaker::PathFor("missing.mp4")}, kKeyPrompt, "q");
  EXPECT_TRUE(result.waitedAtPrompt);
  EXPECT_EQ(testsupport::SplitLines(result.out), (Lines{"File not found", kKeyPrompt}));
  EXPECT_EQ(result.exitStatus, 3);
}

TEST(AtomfixConsoleTest, InvalidArgumentsNeverWait) {
  testsupport::TerminalResult result = testsupport::RunInTerminal(kAtomfix, {}, kKeyPrompt, "x");
  EXPECT_FALSE(result.sawPrompt);
  EXPECT_FALSE(result.timedOut);
  // The terminal shows standard error too: the pointer to -help.
  EXPECT_EQ(testsupport::SplitLines(result.out), (Lines{"Invalid arguments", "Try 'atomfix -help'."}));
  EXPECT_EQ(result.exitStatus, 2);
}

}  // namespace
