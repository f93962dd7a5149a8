// thumbnailer on uploads made by an attacker, who chooses the bytes and the
// names: playlists, manifests, lists and patterns that name a private file
// lying beside the upload, sources that name themselves, paths longer than
// the open record, and names that hold terminal controls. The private file's
// picture or bytes never reach the JPEG, no other file is opened, and every
// run ends quickly, small and without a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThumbnailerRun.h"

namespace {

using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::SplitLines;
using testsupport::TimedRun;
const auto Ffmpeg = testsupport::RunFfmpeg;

const std::string kThumbnailer = std::string(TEST_BINARY_DIR) + "/thumbnailer";
const std::string kAtomfix = std::string(TEST_BINARY_DIR) + "/atomfix";

constexpr char kNotMediaLine[] = "Analyze failure: 80040301";
constexpr int kCaptureFailedStatus = 6;
constexpr auto kRunLimit = std::chrono::seconds(4);
constexpr long kMemoryLimitKb = 512 * 1024;

// A clip of one flat colour (ffmpeg's colour names).
bool MakeColourClip(const std::string& path, const std::string& colour,
                    const std::vector<std::string>& encode = {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) {
  std::vector<std::string> arguments = {"-f", "lavfi", "-i",
                                        "color=c=" + colour + ":size=160x120:rate=25:duration=2"};
  arguments.insert(arguments.end(), encode.begin(), encode.end());
  arguments.push_back(path);
  return Ffmpeg(arguments);
}

// Made under a plain name and renamed: ffmpeg would take a "%d" in the name
// for a pattern of its own.
bool MakeColourPicture(const std::string& path, const std::string& colour) {
  const std::string plain = (std::filesystem::path(path).parent_path() / "picture-being-made.jpg").string();
  if (!Ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":size=160x120", "-frames:v", "1", plain}))
    return false;
  std::error_code error;
  std::filesystem::rename(plain, path, error);
  return !error;
}

struct MeanColour {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// The JPEG's mean colour, as ffmpeg decodes it.
MeanColour MeanColourOf(const std::string& jpeg, const std::string& scratch) {
  MeanColour mean;
  if (!Ffmpeg({"-i", jpeg, "-f", "rawvideo", "-pix_fmt", "rgb24", scratch})) return mean;
  const std::string pixels = ReadWholeFile(scratch);
  const size_t count = pixels.size() / 3;
  for (size_t i = 0; i < count * 3; i += 3) {
    mean.red += static_cast<unsigned char>(pixels[i]);
    mean.green += static_cast<unsigned char>(pixels[i + 1]);
    mean.blue += static_cast<unsigned char>(pixels[i + 2]);
  }
  if (count > 0) {
    mean.red /= count;
    mean.green /= count;
    mean.blue /= count;
  }
  return mean;
}

bool LooksRed(const MeanColour& colour) { return colour.red > 150 && colour.green < 90 && colour.blue < 90; }
bool LooksBlue(const MeanColour& colour) { return colour.blue > 150 && colour.red < 90 && colour.green < 90; }

TimedRun RunThumbnailer(const std::string& source, const std::string& target) {
  return testsupport::RunThumbnailerTimed(source, target);
}

// The secret the private text file holds; it must never be in a JPEG.
constexpr char kSecret[] = "password=correct-horse-battery-staple\n";

std::string SecretText() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += kSecret;
  return text;
}

struct HostileCase {
  const char* name;
  // Lays out the upload and the private files beside it; returns the
  // upload's path, or "" when the set-up failed.
  std::function<std::string(const TempFolder&)> make;
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

std::string HlsPlaylist(const std::string& segment) {
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
         "#EXTINF:2.0,\n" +
         segment + "\n#EXT-X-ENDLIST\n";
}

std::string DashManifest(const std::string& baseUrl) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
         "<Period><AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" bandwidth=\"100000\" "
         "codecs=\"avc1.64000d\" width=\"160\" height=\"120\"><BaseURL>" +
         baseUrl + "</BaseURL><SegmentBase/></Representation></AdaptationSet></Period></MPD>\n";
}

const HostileCase kHostileCases[] = {
    {"HlsPlaylistNamingAPrivateVideo",
     [](const TempFolder& folder) {
       if (!MakeColourClip(folder / "private.ts", "red")) return std::string();
       return folder.WriteFile("holiday.mp4", HlsPlaylist("private.ts"));
     }},
    {"HlsPlaylistNamingAPrivateMatroska",
     [](const TempFolder& folder) {
       if (!MakeColourClip(folder / "private.mkv", "red")) return std::string();
       return folder.WriteFile("holiday.mp4", HlsPlaylist("private.mkv"));
     }},
    {"HlsPlaylistNamingAPrivateTextFile",
     [](const TempFolder& folder) {
       folder.WriteFile("secret.ts", SecretText());
       return folder.WriteFile("holiday.mp4", HlsPlaylist("secret.ts"));
     }},
    {"HlsPlaylistNamingAFileUrl",
     [](const TempFolder& folder) {
       if (!MakeColourClip(folder / "private.ts", "red")) return std::string();
       return folder.WriteFile("holiday.mp4", HlsPlaylist("file:" + (folder / "private.ts")));
     }},
    {"DashManifestNamingAPrivateVideo",
     [](const TempFolder& folder) {
       if (!MakeColourClip(folder / "private.mp4", "red")) return std::string();
       return folder.WriteFile("holiday.mp4", DashManifest("private.mp4"));
     }},
    {"ConcatListNamingAPrivateVideo",
     [](const TempFolder& folder) {
       if (!MakeColourClip(folder / "private.mp4", "red")) return std::string();
       return folder.WriteFile("holiday.mp4", "ffconcat version 1.0\nfile private.mp4\n");
     }},
    // The source itself is a picture; its numbered siblings are red. A name
    // that FFmpeg reads as a pattern makes it a numbered sequence, which is
    // refused.
    {"ImagePatternName",
     [](const TempFolder& folder) {
       for (int i = 0; i < 5; ++i) {
         if (!MakeColourPicture(folder / ("photo" + std::to_string(i) + ".jpg"), "red")) return std::string();
       }
       if (!MakeColourPicture(folder / "photo%d.jpg", "blue")) return std::string();
       return folder / "photo%d.jpg";
     }},
    {"HlsMasterPlaylistListingItselfTwice",
     [](const TempFolder& folder) {
       return folder.WriteFile("self.mp4",
                               "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nself.mp4\n"
                               "#EXT-X-STREAM-INF:BANDWIDTH=200000\nself.mp4\n");
     }},
    {"DashManifestWhoseBaseUrlIsItself",
     [](const TempFolder& folder) { return folder.WriteFile("self.mp4", DashManifest("self.mp4")); }},
    // The subtitle index names its data file beside it, here a FIFO that
    // nobody writes to.
    {"VobSubIndexWithAFifo",
     [](const TempFolder& folder) {
       if (mkfifo((folder / "movie.sub").c_str(), 0600) != 0) return std::string();
       return folder.WriteFile("movie.idx",
                               "# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\n"
                               "palette: 000000, 828282, 828282, 828282, 828282, 828282, 828282, ffffff, "
                               "828282, bababa, 828282, 828282, 828282, 828282, 828282, 828282\n"
                               "id: en, index: 0\ntimestamp: 00:00:00:000, filepos: 000000000\n");
     }},
};

class HostileSourceTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileSourceTest, OnlyTheSourceReachesTheJpeg) {
  const HostileCase& row = GetParam();
  TempFolder folder("hostile-source");
  const std::string source = row.make(folder);
  ASSERT_FALSE(source.empty());
  const std::string target = folder / "thumb.jpg";

  const TimedRun run = RunThumbnailer(source, target);
  EXPECT_EQ(run.result.signalNumber, 0) << run.result.out << run.result.err;
  EXPECT_LT(run.elapsed, kRunLimit);
  EXPECT_LT(run.result.peakResidentKb, kMemoryLimitKb);
  const std::vector<std::string> lines = SplitLines(run.result.out);
  const bool wroteJpeg = std::filesystem::exists(target) && std::filesystem::file_size(target) > 0;
  EXPECT_EQ(run.result.exitStatus, kCaptureFailedStatus) << run.result.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), kNotMediaLine), lines.end()) << run.result.out;
  EXPECT_FALSE(std::filesystem::exists(target));
  // What a JPEG made against the rules would show.
  if (wroteJpeg) {
    const MeanColour colour = MeanColourOf(target, folder / "thumb.rgb");
    EXPECT_FALSE(LooksRed(colour)) << "the private picture";
    EXPECT_EQ(ReadWholeFile(target).find(kSecret), std::string::npos) << "the private bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSourceTest, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// atomfix -reencode reads the source through the same reader: the same
// uploads are refused, nothing but the source is read into the target, and
// the old target stays as it was.
class HostileReencodeTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileReencodeTest, IsRefusedAndTheOldTargetStays) {
  const HostileCase& row = GetParam();
  TempFolder folder("hostile-reencode");
  const std::string source = row.make(folder);
  ASSERT_FALSE(source.empty());
  const std::string target = folder.WriteFile("old-target.mp4", "the old target");
  const std::vector<std::string> before = FolderEntries(folder.Path());

  const TimedRun run = testsupport::RunTimed(kAtomfix, {"-source", source, "-target", target, "-reencode"});
  EXPECT_EQ(run.result.signalNumber, 0) << run.result.out << run.result.err;
  EXPECT_LT(run.elapsed, kRunLimit);
  EXPECT_LT(run.result.peakResidentKb, kMemoryLimitKb);
  EXPECT_NE(run.result.exitStatus, 0) << run.result.out;
  const std::vector<std::string> lines = SplitLines(run.result.out);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Re-encoding failed: the source is not media", 0) == 0;
  })) << run.result.out;
  EXPECT_EQ(ReadWholeFile(target), "the old target");
  EXPECT_EQ(FolderEntries(folder.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileReencodeTest, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every container that people keep video in still gives its own picture.
struct ContainerCase {
  const char* name;
  const char* file;
  std::vector<std::string> encode;
};

void PrintTo(const ContainerCase& row, std::ostream* out) { *out << row.name; }

const ContainerCase kContainerCases[] = {
    {"Mp4", "clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
    // Its samples are declared in track fragments, counted before the open.
    {"FragmentedMp4",
     "clip.mp4",
     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "frag_keyframe+empty_moov"}},
    {"Mov", "clip.mov", {"-c:v", "mpeg4"}},
    // Over 8 Mi sound samples of constant size, which FFmpeg indexes by chunk.
    {"MovOfLongPcmSound",
     "clip.mov",
     {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=190", "-c:v", "mpeg4", "-c:a", "pcm_s16le"}},
    {"ThreeGp", "clip.3gp", {"-c:v", "h263", "-s", "176x144"}},
    {"Mkv", "clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
    {"Webm", "clip.webm", {"-c:v", "libvpx"}},
    {"Avi", "clip.avi", {"-c:v", "mpeg4"}},
    {"Ts", "clip.ts", {"-c:v", "mpeg2video"}},
    {"Flv", "clip.flv", {"-c:v", "flv"}},
    {"MpegProgramStream", "clip.mpg", {"-c:v", "mpeg2video", "-f", "vob"}},
    {"Wmv", "clip.wmv", {"-c:v", "wmv2"}},
    {"Ogg", "clip.ogv", {"-c:v", "libtheora"}},
    {"RawH264", "clip.h264", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
    {"RawHevc", "clip.hevc", {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params", "log-level=none"}},
    {"Jpeg", "picture.jpg", {"-frames:v", "1"}},
    {"Png", "picture.png", {"-frames:v", "1"}},
    {"Bmp", "picture.bmp", {"-frames:v", "1"}},
    {"Gif", "picture.gif", {"-frames:v", "1"}},
    {"Webp", "picture.webp", {"-frames:v", "1"}},
    {"Tiff", "picture.tif", {"-frames:v", "1"}},
    // Pictures of more than a few kilobytes, which FFmpeg's probe would give
    // to the demuxer of numbered files on the extension alone.
    {"LargeJpeg", "photo.jpg", {"-vf", "scale=1280:960,noise=alls=30", "-q:v", "2", "-frames:v", "1"}},
    {"LargePng", "photo.png", {"-vf", "scale=640:480,noise=alls=30", "-frames:v", "1"}},
};

class OrdinaryContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(OrdinaryContainerTest, GivesItsOwnPicture) {
  const ContainerCase& row = GetParam();
  TempFolder folder("ordinary-container");
  const std::string source = folder / row.file;
  ASSERT_TRUE(MakeColourClip(source, "blue", row.encode));
  const std::string target = folder / "thumb.jpg";
  const TimedRun run = RunThumbnailer(source, target);
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.out << run.result.err;
  const MeanColour colour = MeanColourOf(target, folder / "thumb.rgb");
  EXPECT_TRUE(LooksBlue(colour)) << colour.red << " " << colour.green << " " << colour.blue;
}

INSTANTIATE_TEST_SUITE_P(Table, OrdinaryContainerTest, testing::ValuesIn(kContainerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The files a run opens, as strace sees them: the paths under folder, named
// relative to it, and every relative path as "./" and the path (the run
// opens nothing by a relative name, so any such open is a file a source
// named).
std::multiset<std::string> OpenedPathsUnder(const std::string& folder, const std::string& log) {
  std::multiset<std::string> paths;
  std::istringstream lines(ReadWholeFile(log));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("open") == std::string::npos) continue;
    const size_t quote = line.find('"');
    if (quote == std::string::npos) continue;
    const size_t end = line.find('"', quote + 1);
    if (end == std::string::npos) continue;
    const std::string path = line.substr(quote + 1, end - quote - 1);
    if (path.rfind(folder + "/", 0) == 0) paths.insert(path.substr(folder.size() + 1));
    if (!path.empty() && path[0] != '/') paths.insert("./" + path);
  }
  return paths;
}

bool StraceWorks() {
  const ProcessResult run = RunProcess("strace", {"-f", "-qq", "-o", "/dev/null", "true"});
  return run.exitStatus == 0;
}

// Under strace -f, the only files of the folder that a run opens are the
// source, once, and the JPEG it writes (a hidden new file beside the
// target, renamed over it).
TEST(SingleOpenTest, NoSecondFileIsOpened) {
  if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or cannot trace here";
  struct {
    const char* name;
    std::function<std::string(const TempFolder&)> make;
  } const cases[] = {
      {"OrdinaryClip",
       [](const TempFolder& folder) {
         if (!MakeColourClip(folder / "private.mp4", "red")) return std::string();
         return MakeColourClip(folder / "holiday.mp4", "blue") ? folder / "holiday.mp4" : std::string();
       }},
      {"HlsPlaylist",
       [](const TempFolder& folder) {
         if (!MakeColourClip(folder / "private.ts", "red")) return std::string();
         return folder.WriteFile("holiday.mp4", HlsPlaylist("private.ts"));
       }},
      {"ImagePattern",
       [](const TempFolder& folder) {
         if (!MakeColourPicture(folder / "photo0.jpg", "red")) return std::string();
         return MakeColourPicture(folder / "photo%d.jpg", "blue") ? folder / "photo%d.jpg" : std::string();
       }},
  };
  for (const auto& row : cases) {
    TempFolder folder("single-open");
    const std::string source = row.make(folder);
    ASSERT_FALSE(source.empty()) << row.name;
    const std::string log = folder / "strace.log";
    // LeakSanitizer cannot run under ptrace; a sanitizer build is traced without it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck =
        "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const ProcessResult run =
        RunProcess("strace", {"-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-E", noLeakCheck, "-o",
                              log, kThumbnailer, "-source", source, "-target", folder / "thumb.jpg"});
    EXPECT_EQ(run.signalNumber, 0) << row.name;
    EXPECT_EQ(run.exitStatus, std::string(row.name) == "OrdinaryClip" ? 0 : kCaptureFailedStatus)
        << row.name << "\n"
        << run.out << run.err;
    std::multiset<std::string> opened = OpenedPathsUnder(folder.Path(), log);
    const std::string sourceName = source.substr(folder.Path().size() + 1);
    EXPECT_EQ(opened.count(sourceName), 1u) << row.name;
    for (const std::string& path : opened) {
      const bool jpeg = path == "thumb.jpg" || path.rfind(".thumb.jpg.", 0) == 0;
      EXPECT_TRUE(path == sourceName || jpeg || path == "strace.log") << row.name << ": opened " << path;
    }
  }
}

// The open record holds MAX_PATH bytes. A longer path is refused whole: cut,
// it would name another file, which may exist and be thumbnailed.
TEST(LongPathTest, PathThatDoesNotFitIsRefused) {
  struct {
    const char* name;
    bool cutNameExists;
  } const cases[] = {{"CutNameExists", true}, {"CutNameMissing", false}};
  for (const auto& row : cases) {
    TempFolder folder("long-path");
    const std::string deep = folder / std::string(120, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    const std::string source = deep + "/" + std::string(200, 'v') + ".mp4";
    ASSERT_GT(source.size(), 259u);
    ASSERT_TRUE(MakeColourClip(source, "blue")) << row.name;
    const std::string cut = source.substr(0, 259);
    if (row.cutNameExists) {
      ASSERT_TRUE(MakeColourClip(cut, "red", {"-c:v", "mpeg4", "-f", "mp4"})) << row.name;
    }
    const std::string target = folder / "thumb.jpg";

    const TimedRun run = RunThumbnailer(source, target);
    EXPECT_EQ(run.result.exitStatus, 2) << row.name << "\n" << run.result.out;
    EXPECT_EQ(SplitLines(run.result.out),
              std::vector<std::string>({"thumbnailer", "Path: " + source, "The source path is too long"}))
        << row.name;
    EXPECT_FALSE(std::filesystem::exists(target)) << row.name;
  }
}

// A target that is the source itself, by any name, is refused before
// anything is captured or written: the video stays as it was.
TEST(SourceAsTargetTest, EveryNameOfTheSourceIsRefused) {
  TempFolder folder("source-as-target");
  const std::string source = folder / "clip.mp4";
  ASSERT_TRUE(MakeColourClip(source, "blue"));
  const std::string original = ReadWholeFile(source);
  std::filesystem::create_hard_link(source, folder / "hard.mp4");
  std::filesystem::create_symlink(source, folder / "soft.jpg");
  const struct {
    const char* name;
    std::string target;
  } cases[] = {
      {"SamePath", source},
      {"DotSegment", folder.Path() + "/./clip.mp4"},
      {"HardLink", folder / "hard.mp4"},
      {"SymbolicLink", folder / "soft.jpg"},
  };
  for (const auto& row : cases) {
    const TimedRun run = RunThumbnailer(source, row.target);
    EXPECT_EQ(run.result.exitStatus, 4) << row.name << "\n" << run.result.out;
    EXPECT_EQ(SplitLines(run.result.out),
              std::vector<std::string>({"thumbnailer", "Path: " + source, "Save to file failed: 80070005"}))
        << row.name;
    EXPECT_EQ(ReadWholeFile(source), original) << row.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "soft.jpg")) << row.name;
  }
  // A copy is another file, and is replaced.
  std::filesystem::copy_file(source, folder / "copy.mp4");
  EXPECT_EQ(RunThumbnailer(source, folder / "copy.mp4").result.exitStatus, 0);
  EXPECT_EQ(ReadWholeFile(source), original);
}

// Names that hold terminal controls and line breaks, made real files.
struct EscapedName {
  const char* name;
  std::string raw;
  std::string printed;
};

const EscapedName kEscapedNames[] = {
    {"WindowTitle", "\x1B]0;owned\x07", "\\x1b]0;owned\\x07"},
    {"ClearScreen", "\x1B[2J\x1B[31m", "\\x1b[2J\\x1b[31m"},
    {"ForgedLine", "x\r\nThumbnail save to 'ok.jpg'", "x\\x0d\\x0aThumbnail save to 'ok.jpg'"},
    {"C1Csi",
     "\xC2\x9B"
     "2J",
     "\\xc2\\x9b2J"},
    {"EightBitCsi",
     "\x9B"
     "2J\x9D"
     "0;t",
     "\\x9b2J\\x9d0;t"},
    {"PlainUtf8", "f\xC3\xA9te \xE6\x97\xA5", "f\xC3\xA9te \xE6\x97\xA5"},
};

// True when text holds a byte below 0x20 other than a line feed (and a tab,
// which atomfix's outline indents with, where allowed), 0x7F, or the UTF-8
// form of a C1 control.
bool HoldsControls(const std::string& text, bool tabsAllowed = false) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t' && tabsAllowed) continue;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

TEST(PrintedNamesTest, ThumbnailerShowsControlsAsEscapes) {
  for (const EscapedName& row : kEscapedNames) {
    TempFolder folder("printed-names");
    const std::string source = folder / (row.raw + ".mp4");
    ASSERT_TRUE(MakeColourClip(source, "blue", {"-c:v", "mpeg4", "-f", "mp4"})) << row.name;
    const std::string target = folder / (row.raw + ".jpg");
    const TimedRun run = RunThumbnailer(source, target);
    EXPECT_EQ(run.result.exitStatus, 0) << row.name;
    EXPECT_FALSE(HoldsControls(run.result.out)) << row.name;
    EXPECT_EQ(SplitLines(run.result.out),
              std::vector<std::string>({"thumbnailer", "Path: " + folder.Path() + "/" + row.printed + ".mp4",
                                        "Thumbnail save to '" + folder.Path() + "/" + row.printed + ".jpg'"}))
        << row.name;
    EXPECT_GT(std::filesystem::file_size(target), 0u) << row.name;
  }
}

// atomfix names no file in its report; whatever it says about a file so
// named (read, judged, rewritten, or missing) holds no control byte.
TEST(PrintedNamesTest, AtomfixPrintsNoControls) {
  for (const EscapedName& row : kEscapedNames) {
    TempFolder folder("printed-names");
    const std::string source = folder / (row.raw + ".mp4");
    ASSERT_TRUE(MakeColourClip(source, "blue", {"-c:v", "mpeg4", "-f", "mp4"})) << row.name;
    const std::vector<std::vector<std::string>> runs = {
        {"-source", source},
        {"-source", source, "-target", folder / (row.raw + ".out.mp4")},
        {"-source", folder / (row.raw + ".missing.mp4")},
    };
    for (const auto& arguments : runs) {
      const ProcessResult run = RunProcess(kAtomfix, arguments);
      EXPECT_GE(run.exitStatus, 0) << row.name;
      EXPECT_FALSE(HoldsControls(run.out, /*tabsAllowed=*/true)) << row.name << "\n" << run.out;
    }
  }
}

}  // namespace
