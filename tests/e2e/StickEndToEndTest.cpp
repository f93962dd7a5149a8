// atomfix's stick mode and its runs over many files, on clips made with
// ffmpeg: the folder, name, number, thumbnail and title of each kind of
// source; names never shared and never replaced; failed, interrupted and
// full runs that leave no partial video and no thumbnail without its video.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/AtomLayout.h"
#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;
namespace fs = std::filesystem;

// The codec options follow both inputs, so ffmpeg applies them to the output. Both generators run
// without end, and -t 1 is what stops the clip after one second. The tests take an empty result as
// a clip that could not be made.
std::string Clip(const std::string& name, const std::string& video, const std::string& sampleRate,
                 std::vector<std::string> codec) {
  std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=" + video,
                                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + sampleRate,
                                        "-t", "1"};
  arguments.insert(arguments.end(), codec.begin(), codec.end());
  arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"});
  return ClipMaker::Make(name, arguments);
}

// The name matters beyond the file itself: its stem becomes the title in the movie and, in VIDEO,
// the name on the stick.
std::string MpegFourClip() {
  return Clip("stick-mpeg4.mp4", "size=320x240:rate=30000/1001", "24000", {"-c:v", "mpeg4"});
}
std::string BaselineClip() {
  return Clip("stick-baseline.mp4", "size=320x240:rate=30000/1001", "24000",
              {"-c:v", "libx264", "-profile:v", "baseline", "-preset", "veryfast"});
}
// Already 480x272, the size the encode also produces, so this clip is copied into VIDEO and its
// thumbnail gets black bars.
std::string MainWideClip() {
  return Clip("stick-main-480.mp4", "size=480x272:rate=30000/1001", "48000",
              {"-c:v", "libx264", "-profile:v", "main", "-level", "3.0", "-preset", "veryfast"});
}
// The clip a plain run refuses. The tests below get it onto the stick with -anyway, as it is, or
// with -reencode, as a new encode.
std::string HighClip() {
  return Clip("stick-high-640.mp4", "size=640x480:rate=30", "48000",
              {"-c:v", "libx264", "-profile:v", "high", "-preset", "veryfast"});
}

// Each source gets its own -source, in the order given. That order decides the N in the program's
// "Source N of M" lines and which of two equal clips takes the lower number.
ProcessResult RunStick(const std::string& stick, const std::vector<std::string>& sources,
                       std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments;
  for (const std::string& source : sources) arguments.insert(arguments.end(), {"-source", source});
  arguments.insert(arguments.end(), {"-stick", stick});
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return testsupport::RunAtomfix(arguments);
}

// Every regular file under root, as a path from root with '/'.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows links, so the second test adds links that lead nowhere or to a
    // folder. Plain folders are not listed: an empty one left behind does not show here, and tests
    // that care about it use fs::is_empty.
    if (entry.is_regular_file() || entry.is_symlink())
      files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// expected content.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line must match from end to end; text inside a longer line is no match.
bool HasLine(const std::string& out, const std::string& line) {
  const std::vector<std::string> lines = testsupport::SplitLines(out);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The title the handheld shows, in UTF-16 big-endian, is somewhere in the movie's atoms.
bool MovieHoldsTitle(const std::string& file, const std::string& title) {
  // The search is limited to the bytes of the first moov atom, so a chance match in the media data
  // does not count. A file without a moov has no title.
  const auto moov = testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(file), "moov");
  if (moov.empty()) return false;
  const testsupport::Bytes bytes = testsupport::ReadFileRange(file, moov[0].offset, moov[0].size);
  std::string wide;
  // Puts a zero byte before each character: "ab" becomes 00 61 00 62. This is right for ASCII
  // titles, which the clips' names are. The braces matter, since std::string('\0', c) would mean
  // zero copies of c and add nothing.
  for (const char c : title) wide += std::string{'\0', c};
  return std::string(bytes.begin(), bytes.end()).find(wide) != std::string::npos;
}

// The grey levels of a JPEG's pixels, as ffmpeg decodes it.
std::string GreyPixels(const std::string& jpeg) {
  // Raw grey video has no header and one byte per pixel, row after row, so a 160x120 picture gives
  // exactly 19200 bytes. A failed decode shows as another length.
  return testsupport::RunProcess("ffmpeg",
                                 {"-v", "error", "-i", jpeg, "-f", "rawvideo", "-pix_fmt", "gray", "-"})
      .out;
}

// Row r starts at byte r * width: with a width of 160, row 2 is bytes 320 to 479. The cast keeps
// bright pixels positive where char is signed, as 200 would otherwise count as -56. The caller
// must have checked that grey holds the row.
double RowMean(const std::string& grey, int width, int row) {
  double sum = 0;
  for (int x = 0; x < width; ++x)
    sum += static_cast<unsigned char>(grey[static_cast<size_t>(row * width + x)]);
  return sum / width;
}

// The ASSERTs leave this function, not the test that calls it. The one on the pixel count has to
// come before RowMean, which indexes without a check.
void ExpectThumbnail(const std::string& path, size_t maxBytes, bool letterboxed) {
  ASSERT_TRUE(fs::exists(path)) << path;
  EXPECT_LE(fs::file_size(path), maxBytes) << path;
  EXPECT_EQ(testsupport::StreamField(path, "v:0", "codec_name"), "mjpeg") << path;
  EXPECT_EQ(testsupport::StreamField(path, "v:0", "width"), "160") << path;
  EXPECT_EQ(testsupport::StreamField(path, "v:0", "height"), "120") << path;
  const std::string grey = GreyPixels(path);
  ASSERT_EQ(grey.size(), 160u * 120u) << path;
  // testsrc2 has no black row; 480x272 fits 160x90, with 15 black rows above and below.
  EXPECT_EQ(RowMean(grey, 160, 2) < 20, letterboxed) << path;
  EXPECT_EQ(RowMean(grey, 160, 117) < 20, letterboxed) << path;
  // The middle row must show picture in both cases, or an all-black thumbnail would pass as
  // letterboxed.
  EXPECT_GT(RowMean(grey, 160, 60), 20) << path;
}

// Without -target or -stick the program judges the file and writes nothing; status 0 is the
// verdict "compatible".
void ExpectCompatible(const std::string& path) {
  const ProcessResult verdict = testsupport::RunAtomfix({"-source", path});
  EXPECT_EQ(verdict.exitStatus, 0) << path << "\n" << verdict.out;
}

// One source and where it must land. In the refused row both paths are null, and the test skips
// that row before it uses them.
struct StickCase {
  const char* name;
  std::string (*make)();
  const char* video;  // from the stick's root; null: refused
  const char* thumbnail;
  // Whether the thumbnail must have black rows at top and bottom, as a 480x272 picture does and a
  // 320x240 one does not.
  bool letterboxed;
};

// The position counts: row i is source i + 1 in the output. The two MP_ROOT folders number on
// their own, so both start at 00001, while VIDEO keeps the source's name and takes a JPG instead
// of a THM.
const StickCase kStickCases[] = {
    {"MpegFour320x240", MpegFourClip, "MP_ROOT/100MNV01/M4V00001.MP4", "MP_ROOT/100MNV01/M4V00001.THM",
     false},
    {"Baseline320x240", BaselineClip, "MP_ROOT/100ANV01/MAQ00001.MP4", "MP_ROOT/100ANV01/MAQ00001.THM",
     false},
    {"Main480x272", MainWideClip, "VIDEO/stick-main-480.MP4", "VIDEO/stick-main-480.JPG", true},
    {"HighMustBeReencoded", HighClip, nullptr, nullptr, false},
};

TEST(StickTest, TableOfSourcesIntoAnEmptyStick) {
  SKIP_WITHOUT_FFMPEG();
  std::vector<std::string> sources;
  for (const StickCase& row : kStickCases) {
    sources.push_back(row.make());
    ASSERT_FALSE(sources.back().empty()) << row.name;
  }
  TempFolder stick("stick-table");
  const ProcessResult run = RunStick(stick.Path(), sources);
  // The re-encode is refused with status 1, the worst of the four.
  EXPECT_EQ(run.exitStatus, 1) << run.out;
  EXPECT_TRUE(HasLine(run.out, "3 of 4 videos written")) << run.out;
  EXPECT_TRUE(HasLine(
      run.out, "Not put on the stick: a PSP cannot play the streams (-anyway copies them as they are)"))
      << run.out;
  // Filled from the rows that are written and compared with the whole stick at the end, so a file
  // left by the refused source would fail the test.
  std::set<std::string> expected;
  for (size_t i = 0; i < std::size(kStickCases); ++i) {
    const StickCase& row = kStickCases[i];
    // Checked before the skip below, because the refused source must be announced too.
    EXPECT_TRUE(HasLine(run.out, "Source " + std::to_string(i + 1) + " of 4: '" + sources[i] + "'"))
        << run.out;
    if (row.video == nullptr) continue;
    expected.insert({row.video, row.thumbnail});
    EXPECT_TRUE(HasLine(
        run.out, std::string("Result: written as '") + row.video + "', thumbnail '" + row.thumbnail + "'"))
        << row.name << "\n"
        << run.out;
    ExpectCompatible(stick / row.video);
    ExpectThumbnail(stick / row.thumbnail, 8192, row.letterboxed);
    // The title is the source's name, not the number.
    EXPECT_TRUE(MovieHoldsTitle(stick / row.video, fs::path(sources[i]).stem().string())) << row.name;
    // Equal packet hashes show that the video stream was copied and not encoded again.
    EXPECT_EQ(testsupport::PacketHashes(stick / row.video, "v:0"),
              testsupport::PacketHashes(sources[i], "v:0"))
        << row.name;
  }
  EXPECT_EQ(FilesUnder(stick.Path()), expected);
}

TEST(StickTest, AnywayCopiesWhatCannotPlayIntoVideo) {
  SKIP_WITHOUT_FFMPEG();
  const std::string high = HighClip();
  ASSERT_FALSE(high.empty());
  TempFolder stick("stick-anyway");
  // The same clip gives status 1 in the table above; with -anyway the run succeeds and the clip
  // goes to VIDEO under its own name.
  const ProcessResult run = RunStick(stick.Path(), {high}, {"-anyway"});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(FilesUnder(stick.Path()),
            (std::set<std::string>{"VIDEO/stick-high-640.MP4", "VIDEO/stick-high-640.JPG"}));
}

// Matroska, so with -reencode it is encoded because of its container, whatever its streams are.
std::string WideMatroskaClip() {
  return Clip("stick-wide.mkv", "size=640x360:rate=25", "44100",
              {"-c:v", "libx264", "-profile:v", "high", "-preset", "veryfast"});
}

// What the handheld plays after the encode: H.264 Main 480x272 with AAC,
// judged compatible, titled with the source's name.
void ExpectEncodedForVideoFolder(const std::string& video, const std::string& source) {
  ExpectCompatible(video);
  EXPECT_EQ(testsupport::StreamField(video, "v:0", "codec_name"), "h264") << video;
  EXPECT_EQ(testsupport::StreamField(video, "v:0", "profile"), "Main") << video;
  EXPECT_EQ(testsupport::StreamField(video, "v:0", "width"), "480") << video;
  EXPECT_EQ(testsupport::StreamField(video, "v:0", "height"), "272") << video;
  EXPECT_EQ(testsupport::StreamField(video, "a:0", "codec_name"), "aac") << video;
  // The title must come from the source the user named, not from the intermediate file that the
  // encode writes.
  EXPECT_TRUE(MovieHoldsTitle(video, fs::path(source).stem().string())) << video;
}

// With -reencode a source the handheld cannot play is encoded first (an
// MP4 by its report, any other container always) and placed by the new
// streams; nothing of the intermediate file is left.
TEST(StickReencodeTest, WhatCannotPlayIsEncodedIntoVideo) {
  SKIP_WITHOUT_FFMPEG();
  // One source for each way into the encode: an MP4 whose report says it cannot play, and another
  // container.
  const std::vector<std::string> sources = {HighClip(), WideMatroskaClip()};
  for (const std::string& source : sources) ASSERT_FALSE(source.empty());
  TempFolder stick("stick-reencode");
  const ProcessResult run = RunStick(stick.Path(), sources, {"-reencode"});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(HasLine(run.out, "2 of 2 videos written")) << run.out;
  EXPECT_TRUE(HasLine(run.out,
                      "Result: written as 'VIDEO/stick-high-640.MP4', thumbnail "
                      "'VIDEO/stick-high-640.JPG'"))
      << run.out;
  EXPECT_EQ(FilesUnder(stick.Path()),
            (std::set<std::string>{"VIDEO/stick-high-640.MP4", "VIDEO/stick-high-640.JPG",
                                   "VIDEO/stick-wide.MP4", "VIDEO/stick-wide.JPG"}));
  for (const std::string& source : sources) {
    const std::string stem = fs::path(source).stem().string();
    ExpectEncodedForVideoFolder(stick / ("VIDEO/" + stem + ".MP4"), source);
    // Both sources become 480x272, so both thumbnails have bars, although a 640x480 picture taken
    // directly would have none. 8192 bytes is the limit that holds without -maxsize.
    ExpectThumbnail(stick / ("VIDEO/" + stem + ".JPG"), 8192, true);
  }

  // Into a folder the same source gets the same encode under its own name.
  TempFolder target("many-reencode");
  // A target folder keeps the sources' names with a lower-case .mp4 and gets no thumbnails. The
  // second source plays as it is, so its packets must match the original even with -reencode.
  const ProcessResult folder = testsupport::RunAtomfix(
      {"-source", sources[0], "-source", BaselineClip(), "-target", target.Path(), "-reencode"});
  EXPECT_EQ(folder.exitStatus, 0) << folder.out;
  EXPECT_EQ(FilesUnder(target.Path()), (std::set<std::string>{"stick-high-640.mp4", "stick-baseline.mp4"}));
  ExpectEncodedForVideoFolder(target / "stick-high-640.mp4", sources[0]);
  EXPECT_EQ(testsupport::PacketHashes(target / "stick-baseline.mp4", "v:0"),
            testsupport::PacketHashes(BaselineClip(), "v:0"));
}

// A source that plays is copied as it would be without -reencode: the same
// folders, numbers and packets.
TEST(StickReencodeTest, WhatPlaysIsCopiedAsBefore) {
  SKIP_WITHOUT_FFMPEG();
  // The baseline clip comes twice so that the numbering has to reach MAQ00002, with a clip for
  // VIDEO in between.
  const std::vector<std::string> sources = {BaselineClip(), MainWideClip(), BaselineClip()};
  TempFolder plain("stick-plain");
  TempFolder reencoded("stick-reencode-plays");
  // The run without -reencode is the reference that the second stick is compared with.
  ASSERT_EQ(RunStick(plain.Path(), sources).exitStatus, 0);
  const ProcessResult run = RunStick(reencoded.Path(), sources, {"-reencode"});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(HasLine(run.out, "Video stream: copied")) << run.out;
  const std::set<std::string> files = FilesUnder(reencoded.Path());
  EXPECT_EQ(files, FilesUnder(plain.Path()));
  // Two empty sticks would also be equal; naming one file that must exist rules that out.
  EXPECT_TRUE(files.count("MP_ROOT/100ANV01/MAQ00002.MP4") == 1) << run.out;
  for (const std::string& file : files) {
    // Thumbnails carry no packets to compare, so .THM and .JPG are passed over.
    if (fs::path(file).extension() != ".MP4") continue;
    EXPECT_EQ(testsupport::PacketHashes(reencoded / file, "v:0"),
              testsupport::PacketHashes(plain / file, "v:0"))
        << file;
  }
}

// An encode that fails or is ended half-way leaves nothing on the stick,
// neither a folder nor the hidden intermediate file.
TEST(StickReencodeTest, AFailedEncodeLeavesNothingOnTheStick) {
  SKIP_WITHOUT_FFMPEG();
  TempFolder sources("stick-reencode-bad");
  // The content is a playlist in plain text; just the name claims an MP4.
  const std::string notMedia = sources.WriteFile("notes.mp4", "#EXTM3U\n#EXTINF:2,\nprivate.ts\n");
  TempFolder stick("stick-reencode-failed");
  const ProcessResult refused = RunStick(stick.Path(), {notMedia}, {"-reencode"});
  EXPECT_NE(refused.exitStatus, 0) << refused.out;
  EXPECT_TRUE(HasLine(refused.out, "0 of 1 videos written")) << refused.out;
  // is_empty also sees folders and hidden files, where a listing of files would miss an empty
  // folder the run had made.
  EXPECT_TRUE(fs::is_empty(stick.Path())) << refused.out;

  // A minute of 1280x720 is there to keep the encode busy beyond the two seconds after which it is
  // ended below.
  const std::string longSource =
      ClipMaker::Make("stick-reencode-long.ts", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
                                                 "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                                                 "60", "-c:v", "mpeg2video", "-c:a", "mp2"});
  ASSERT_FALSE(longSource.empty());
  // timeout sends TERM after 2 s and then waits for the program to exit, so the stick is looked at
  // after the program has cleaned up. It returns 124 if the limit was reached and the program's
  // own status if not, which is how the test knows that the encode was cut off.
  const ProcessResult ended =
      testsupport::RunProcess("timeout", {"-s", "TERM", "2", testsupport::AtomfixPath(), "-source",
                                          longSource, "-stick", stick.Path(), "-reencode"});
  EXPECT_EQ(ended.exitStatus, 124) << "the encode finished before the signal: " << ended.out;
  EXPECT_TRUE(fs::is_empty(stick.Path()));
}

TEST(StickTest, StickFolderOverridesTheRule) {
  SKIP_WITHOUT_FFMPEG();
  const std::string mpegFour = MpegFourClip();
  const std::string wide = MainWideClip();
  TempFolder stick("stick-override");
  // Each clip is sent to the folder it would not get by itself. The lower-case "video" must work
  // as well, and the folder on the stick is still VIDEO.
  EXPECT_EQ(RunStick(stick.Path(), {mpegFour}, {"-stickfolder", "video"}).exitStatus, 0);
  EXPECT_EQ(RunStick(stick.Path(), {wide}, {"-stickfolder", "MP_ROOT"}).exitStatus, 0);
  // The naming follows the folder and not the codec: VIDEO takes the source's name and a JPG,
  // MP_ROOT a number and a THM.
  EXPECT_EQ(FilesUnder(stick.Path()),
            (std::set<std::string>{"VIDEO/stick-mpeg4.MP4", "VIDEO/stick-mpeg4.JPG",
                                   "MP_ROOT/100ANV01/MAQ00001.MP4", "MP_ROOT/100ANV01/MAQ00001.THM"}));
  // Another folder's name is an error in the arguments, status 2, and not a source that failed.
  const ProcessResult wrong = RunStick(stick.Path(), {mpegFour}, {"-stickfolder", "PSP"});
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_TRUE(HasLine(wrong.out, "Invalid arguments: -stickfolder is VIDEO or MP_ROOT")) << wrong.out;
}

TEST(StickTest, MaxsizeSetsTheThumbnailsBudget) {
  SKIP_WITHOUT_FFMPEG();
  const std::string baseline = BaselineClip();
  TempFolder stick("stick-maxsize");
  // The three runs share one stick, so their videos are MAQ00001 to MAQ00003. The second uses up
  // its number though it has no thumbnail, which is why the last check looks at 00003.
  const ProcessResult small = RunStick(stick.Path(), {baseline}, {"-maxsize", "2500"});
  EXPECT_EQ(small.exitStatus, 0) << small.out;
  ExpectThumbnail(stick / "MP_ROOT/100ANV01/MAQ00001.THM", 2500, false);
  // No JPEG that small: the video is still written.
  const ProcessResult tiny = RunStick(stick.Path(), {baseline}, {"-maxsize", "50"});
  EXPECT_EQ(tiny.exitStatus, 0) << tiny.out;
  EXPECT_TRUE(HasLine(tiny.out, "No thumbnail: no JPEG of at most 50 bytes could be made")) << tiny.out;
  EXPECT_TRUE(fs::exists(stick / "MP_ROOT/100ANV01/MAQ00002.MP4"));
  EXPECT_FALSE(fs::exists(stick / "MP_ROOT/100ANV01/MAQ00002.THM"));
  // A budget of 2 GB asks for no 2 GB buffer and no 2 GB of room.
  const ProcessResult huge = RunStick(stick.Path(), {baseline}, {"-maxsize", "2000000000"});
  EXPECT_EQ(huge.exitStatus, 0) << huge.out;
  // The limit here is 1 MiB instead of the 2 GB asked for: a 160x120 picture must stay small
  // however large the budget is.
  ExpectThumbnail(stick / "MP_ROOT/100ANV01/MAQ00003.THM", 1 << 20, false);
}

TEST(StickTest, NumbersContinueAfterTheFilesThereAndNothingIsReplaced) {
  SKIP_WITHOUT_FFMPEG();
  const std::string mpegFour = MpegFourClip();
  TempFolder stick("stick-numbers");
  fs::create_directories(stick / "MP_ROOT/100MNV01");
  fs::create_directories(stick / "VIDEO");
  // The files are set up so that each rule shows. The highest video is 7, but the lone thumbnail,
  // in lower case, holds 9, so the next number is 10. In VIDEO the plain name is taken by a video
  // and "(2)" by a thumbnail alone, so the next free name is "(3)".
  stick.WriteFile("MP_ROOT/100MNV01/M4V00007.MP4", "an owner's video");
  stick.WriteFile("MP_ROOT/100MNV01/m4v00009.thm", "a thumbnail whose video is gone");
  stick.WriteFile("VIDEO/stick-mpeg4.MP4", "another video of that name");
  stick.WriteFile("VIDEO/stick-mpeg4 (2).JPG", "a thumbnail of that name");
  // The same source twice in one run must give two videos, 10 and 11, and not one written over the
  // other.
  ASSERT_EQ(RunStick(stick.Path(), {mpegFour, mpegFour}).exitStatus, 0);
  ASSERT_EQ(RunStick(stick.Path(), {mpegFour}, {"-stickfolder", "VIDEO"}).exitStatus, 0);
  EXPECT_EQ(FilesUnder(stick.Path()),
            (std::set<std::string>{"MP_ROOT/100MNV01/M4V00007.MP4", "MP_ROOT/100MNV01/m4v00009.thm",
                                   "MP_ROOT/100MNV01/M4V00010.MP4", "MP_ROOT/100MNV01/M4V00010.THM",
                                   "MP_ROOT/100MNV01/M4V00011.MP4", "MP_ROOT/100MNV01/M4V00011.THM",
                                   "VIDEO/stick-mpeg4.MP4", "VIDEO/stick-mpeg4 (2).JPG",
                                   "VIDEO/stick-mpeg4 (3).MP4", "VIDEO/stick-mpeg4 (3).JPG"}));
  // The list above proves just the names; the contents show that the files already there were not
  // written over.
  EXPECT_EQ(ReadWholeFile(stick / "MP_ROOT/100MNV01/M4V00007.MP4"), "an owner's video");
  EXPECT_EQ(ReadWholeFile(stick / "VIDEO/stick-mpeg4.MP4"), "another video of that name");
  EXPECT_EQ(ReadWholeFile(stick / "VIDEO/stick-mpeg4 (2).JPG"), "a thumbnail of that name");
}

TEST(StickTest, RunsAtOnceTakeDifferentNumbers) {
  SKIP_WITHOUT_FFMPEG();
  // Made before the threads start, so that they share a finished clip instead of each making it.
  const std::string baseline = BaselineClip();
  TempFolder stick("stick-at-once");
  // Four runs of two sources take the numbers 1 to 8. The names below are built from "MAQ0000" and
  // one digit, so 2 * kRuns has to stay under 10.
  constexpr int kRuns = 4;
  // Sized before the threads start: each writes its own element and the vector never moves under
  // them.
  std::vector<ProcessResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    // i is captured by value, because the loop changes it while the threads run.
    runs.emplace_back([&, i] {
      results[static_cast<size_t>(i)] = RunStick(stick.Path(), {baseline, baseline});
    });
  }
  // The results may be read once the threads have ended, so the checks come after the joins.
  for (std::thread& run : runs) run.join();
  for (const ProcessResult& result : results) EXPECT_EQ(result.exitStatus, 0) << result.out;
  std::set<std::string> expected;
  for (int number = 1; number <= 2 * kRuns; ++number) {
    const std::string stem = "MP_ROOT/100ANV01/MAQ0000" + std::to_string(number);
    expected.insert({stem + ".MP4", stem + ".THM"});
    ExpectCompatible(stick / (stem + ".MP4"));
  }
  // Equality with the full set means that no number was skipped, none was shared and no leftover
  // of a lost race remains.
  EXPECT_EQ(FilesUnder(stick.Path()), expected);
}

TEST(StickTest, ABatchWithOneBadSourceWritesTheOthers) {
  SKIP_WITHOUT_FFMPEG();
  const std::string mpegFour = MpegFourClip();
  const std::string baseline = BaselineClip();
  TempFolder stick("stick-batch");
  // Never created. It is placed between two good sources to show that the run goes on after a
  // failure.
  const std::string missing = stick / "no-such-clip.mp4";
  const ProcessResult run = RunStick(stick.Path(), {mpegFour, missing, baseline});
  // The status is that of the failed source, although the two others were written.
  EXPECT_EQ(run.exitStatus, 3) << run.out;
  EXPECT_TRUE(HasLine(run.out, "Result: not written (80070002)")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "2 of 3 videos written")) << run.out;
  EXPECT_EQ(FilesUnder(stick.Path()),
            (std::set<std::string>{"MP_ROOT/100MNV01/M4V00001.MP4", "MP_ROOT/100MNV01/M4V00001.THM",
                                   "MP_ROOT/100ANV01/MAQ00001.MP4", "MP_ROOT/100ANV01/MAQ00001.THM"}));
}

TEST(ManyFilesTest, WildcardIntoATargetFolderAndJudgedWithoutOne) {
  SKIP_WITHOUT_FFMPEG();
  TempFolder sources("many-sources");
  fs::copy_file(MpegFourClip(), sources / "a.mp4");
  fs::copy_file(BaselineClip(), sources / "b.mp4");
  // Matches the wildcard but is text, so it is the one that fails. Its status, 5, differs from the
  // 3 of a source that does not exist.
  sources.WriteFile("c.mp4", "not a movie at all");
  TempFolder target("many-target");
  const ProcessResult run = testsupport::RunAtomfix({"-source", sources / "*.mp4", "-target", target.Path()});
  EXPECT_EQ(run.exitStatus, 5) << run.out;
  // The slash binds tighter than the plus, so the path is joined first and then put between the
  // quotes.
  EXPECT_TRUE(HasLine(run.out, "Source 3 of 3: '" + sources / "c.mp4" + "'")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "2 of 3 videos written")) << run.out;
  EXPECT_EQ(FilesUnder(target.Path()), (std::set<std::string>{"a.mp4", "b.mp4"}));
  ExpectCompatible(target / "a.mp4");
  ExpectCompatible(target / "b.mp4");

  // Without a target each source is judged; the rewritten ones are compatible.
  const ProcessResult judged =
      testsupport::RunAtomfix({"-source", target / "*.mp4", "-source", sources / "a.mp4"});
  // The two rewritten files pass, while the a.mp4 that ffmpeg wrote does not; that one source
  // makes the status 1.
  EXPECT_EQ(judged.exitStatus, 1) << judged.out;
  EXPECT_TRUE(HasLine(judged.out, "2 of 3 sources compatible")) << judged.out;

  // Several sources need a folder to write into.
  const ProcessResult refused = testsupport::RunAtomfix(
      {"-source", sources / "a.mp4", "-source", sources / "b.mp4", "-target", target / "x.mp4"});
  EXPECT_EQ(refused.exitStatus, 2) << refused.out;
  EXPECT_FALSE(fs::exists(target / "x.mp4"));
}

TEST(StickTest, NoFrameStillWritesTheVideoAndSaysWhy) {
  SKIP_WITHOUT_FFMPEG();
  const std::string mpegFour = MpegFourClip();
  // A copy of the program without the modules and the registry file beside it.
  TempFolder alone("stick-no-modules");
  // Started from a folder of its own, the program finds no codec module beside it. The thumbnail
  // then cannot be made, but the video can, so the status stays 0.
  const std::string program = alone / "atomfix";
  fs::copy_file(testsupport::AtomfixPath(), program);
  TempFolder stick("stick-no-frame");
  const ProcessResult run = testsupport::RunProcess(program, {"-source", mpegFour, "-stick", stick.Path()});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(HasLine(run.out, "No thumbnail: the codec module tqjpeg.dll was not loaded")) << run.out;
  // No THM, not even an empty one, may stand beside the video.
  EXPECT_EQ(FilesUnder(stick.Path()), (std::set<std::string>{"MP_ROOT/100MNV01/M4V00001.MP4"}));
}

TEST(StickTest, MissingStickAndAFullOneWriteNothing) {
  SKIP_WITHOUT_FFMPEG();
  const std::string mpegFour = MpegFourClip();
  TempFolder stick("stick-missing");
  // The program must not create the stick's folder itself, or a mistyped path would be filled with
  // videos.
  const ProcessResult missing = RunStick(stick / "not-there", {mpegFour});
  EXPECT_EQ(missing.exitStatus, 3) << missing.out;
  EXPECT_FALSE(fs::exists(stick / "not-there"));

  // A small file system of its own, where the test may mount one.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string mount = stick / "small";
  fs::create_directories(mount);
  // 16 KiB is less than the clip and its thumbnail need, so the program has to notice the lack of
  // room.
  if (testsupport::RunProcess("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", mount}).exitStatus != 0) {
    GTEST_SKIP() << "tmpfs could not be mounted";
  }
  const ProcessResult full = RunStick(mount, {mpegFour});
  // Listed before the unmount, as afterwards the path shows the empty folder beneath and the check
  // would pass whatever was written. The unmount in turn comes before the assertions, since an
  // ASSERT that fails would leave the test with the file system still mounted.
  const std::set<std::string> left = FilesUnder(mount);
  (void)testsupport::RunProcess("umount", {mount});
  EXPECT_EQ(full.exitStatus, 8) << full.out;
  const std::string refusal = "Not enough free space on the stick: ";
  const size_t at = full.out.find(refusal);
  // Without the message, at would be npos and the number could not be cut out below.
  ASSERT_NE(at, std::string::npos) << full.out;
  EXPECT_TRUE(left.empty());
  // What it says is needed is the video the rewrite writes, to the byte,
  // and the room of the largest thumbnail.
  const std::string written = stick / "written.mp4";
  // A plain rewrite of the same source serves as the measure, because its size must equal that of
  // the video meant for the stick.
  ASSERT_EQ(testsupport::RunAtomfix({"-source", mpegFour, "-target", written}).exitStatus, 0);
  // stoull reads the digits right after the message's text and stops at the first other character.
  const uint64_t needed = std::stoull(full.out.substr(at + refusal.size()));
  // 8192 is the thumbnail's limit when no -maxsize is given. For a rewritten file of 50000 bytes,
  // the message would have to name 58192.
  EXPECT_EQ(needed, fs::file_size(written) + 8192) << full.out;
}

}  // namespace
