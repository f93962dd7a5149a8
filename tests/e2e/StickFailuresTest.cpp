// The stick mode's house rule under failure: every file call that fails in
// turn, a run ended from outside, a FAT32 file system of its own; and the
// progress line, which only a visible console gets.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RunningAtomfix.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;
namespace fs = std::filesystem;

std::string SmallClip() {
  return ClipMaker::Make("stick-fault.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001",
                                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=24000",
                                             "-t", "0.5", "-c:v", "mpeg4", "-c:a", "aac", "-ac", "2"});
}

// Every entry under root (files, hidden ones too, and links), as paths from root.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> files;
  std::error_code missing;
  for (const auto& entry : fs::recursive_directory_iterator(root, missing)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct FaultKind {
  const char* name;
};
void PrintTo(const FaultKind& kind, std::ostream* out) { *out << kind.name; }

class StickFaultTest : public testing::TestWithParam<FaultKind> {};

// A run either writes the whole video (with its thumbnail, or one line that
// says why there is none) or leaves no file on the stick at all.
TEST_P(StickFaultTest, EveryFailureLeavesNoFileAndEverySuccessIsWhole) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = SmallClip();
  ASSERT_FALSE(clip.empty());
  const std::string program = std::string(TEST_BINARY_DIR) + "/atomfix_faulty";
  const std::set<std::string> whole = {"MP_ROOT/100MNV01/M4V00001.MP4", "MP_ROOT/100MNV01/M4V00001.THM"};
  const std::set<std::string> withoutThumbnail = {"MP_ROOT/100MNV01/M4V00001.MP4"};
  int failures = 0;
  int calls = 0;
  for (int n = 1;; ++n) {
    TempFolder stick("stick-fault");
    const std::string plan = std::string(GetParam().name) + ":" + std::to_string(n);
    const ProcessResult run = testsupport::RunProcess(
        "env", {"ATOMFIX_FAULT=" + plan, program, "-source", clip, "-stick", stick.Path()});
    ASSERT_EQ(run.signalNumber, 0) << plan;
    const bool injected = Contains(run.err, "fault injected");
    const std::set<std::string> left = FilesUnder(stick.Path());
    if (run.exitStatus == 0) {
      if (Contains(run.out, "No thumbnail: ")) {
        EXPECT_EQ(left, withoutThumbnail) << plan << "\n" << run.out;
      } else {
        EXPECT_EQ(left, whole) << plan << "\n" << run.out;
      }
      const ProcessResult verdict =
          testsupport::RunAtomfix({"-source", stick / "MP_ROOT/100MNV01/M4V00001.MP4"});
      EXPECT_EQ(verdict.exitStatus, 0) << plan;
    } else {
      ++failures;
      EXPECT_TRUE(injected) << plan << " failed without a fault\n" << run.out;
      EXPECT_TRUE(left.empty()) << plan << ": " << left.size() << " files left\n" << run.out;
    }
    if (!injected) break;
    calls = n;
    ASSERT_LT(n, 5000) << "the run never ends without a fault";
  }
  EXPECT_GT(calls, 0);
  // Without a no-replace rename the names are taken the old way, and every
  // file is still written whole.
  const std::string kind = GetParam().name;
  if (kind == "noreplace") {
    EXPECT_EQ(failures, 0);
  } else if (kind != "close") {
    EXPECT_GT(failures, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, StickFaultTest,
                         testing::Values(FaultKind{"write"}, FaultKind{"close"}, FaultKind{"seek"},
                                         FaultKind{"read"}, FaultKind{"rename"}, FaultKind{"noreplace"}),
                         [](const testing::TestParamInfo<FaultKind>& info) {
                           return std::string(info.param.name);
                         });

TEST(StickInterruptTest, AnEndedRunLeavesNoVideoAndNoThumbnail) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = testsupport::NoiseClip("interrupt-300mb.mp4", "6.5");
  ASSERT_FALSE(clip.empty());
  for (const int signalNumber : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signalNumber);
    TempFolder stick("stick-interrupt");
    // 1280x720 needs -anyway, and goes into VIDEO.
    testsupport::RunningAtomfix run({"-source", clip, "-stick", stick.Path(), "-anyway"});
    ASSERT_TRUE(run.Started());
    run.StartDraining();
    ASSERT_TRUE(testsupport::WaitForNewFileOfAtLeast(run, stick / "VIDEO", 20u << 20))
        << "ended before the signal";
    ASSERT_EQ(kill(run.Pid(), signalNumber), 0);
    const int status = run.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    std::set<std::string> left = FilesUnder(stick.Path());
    if (signalNumber == SIGKILL) {
      // Nothing cleans up after it: the hidden new file stays, as after a
      // killed rewrite, but no file under a name the handheld lists (the
      // name is taken only when the video is whole), and no thumbnail.
      ASSERT_EQ(left.size(), 1u);
      const fs::path hidden = *left.begin();
      EXPECT_EQ(hidden.parent_path().generic_string(), "VIDEO");
      EXPECT_EQ(hidden.filename().string().front(), '.') << hidden;
      EXPECT_EQ(hidden.extension().string(), ".new") << hidden;
      left.clear();
    }
    EXPECT_TRUE(left.empty()) << *left.begin();
  }
}

// A FAT32 file system of its own, in an image made with mkfs.vfat, mounted
// through a loop device where the test may do that (root, and a kernel that
// has vfat).
class Fat32Image {
 public:
  explicit Fat32Image(const TempFolder& folder) : image_(folder / "stick.img"), mount_(folder / "stick") {
    fs::create_directories(mount_);
    made_ = testsupport::RunProcess("mkfs.vfat", {"-F", "32", "-C", image_, "40960"}).exitStatus == 0;
    if (made_ && geteuid() == 0) {
      mounted_ = testsupport::RunProcess("mount", {"-o", "loop", image_, mount_}).exitStatus == 0;
    }
  }
  ~Fat32Image() {
    if (mounted_) (void)testsupport::RunProcess("umount", {mount_});
  }
  Fat32Image(const Fat32Image&) = delete;
  Fat32Image& operator=(const Fat32Image&) = delete;

  bool Made() const { return made_; }
  bool Mounted() const { return mounted_; }
  const std::string& Image() const { return image_; }
  const std::string& Root() const { return mount_; }

 private:
  std::string image_;
  std::string mount_;
  bool made_ = false;
  bool mounted_ = false;
};

// The files of the image as mtools lists them, as paths from its root.
std::set<std::string> FilesInImage(const std::string& image) {
  std::set<std::string> files;
  const ProcessResult listing = testsupport::RunProcess("mdir", {"-/", "-b", "-i", image, "::/"});
  for (const std::string& line : testsupport::SplitLines(listing.out)) {
    if (line.size() > 3 && line.back() != '/') files.insert(line.substr(3));
  }
  return files;
}

TEST(StickFat32Test, NamesAndFreeSpaceOnAFat32Image) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = SmallClip();
  ASSERT_FALSE(clip.empty());
  TempFolder folder("stick-fat32");
  const Fat32Image stick(folder);
  if (!stick.Made()) GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
  // No double quote: no such word passes a command line intact.
  const std::string tricky = folder / "tricky name <1>|*:?. .mp4";
  fs::copy_file(clip, tricky);
  const std::set<std::string> expected = {"VIDEO/stick-fault.MP4",
                                          "VIDEO/stick-fault.JPG",
                                          "VIDEO/tricky name _1_____.MP4",
                                          "VIDEO/tricky name _1_____.JPG",
                                          "VIDEO/tricky name _1_____ (2).MP4",
                                          "VIDEO/tricky name _1_____ (2).JPG",
                                          "MP_ROOT/100MNV01/M4V00001.MP4",
                                          "MP_ROOT/100MNV01/M4V00001.THM"};
  // Where the image cannot be mounted, the stick is a folder whose files
  // mtools then copies into the image: FAT32 must take every name as it is.
  const std::string root = stick.Mounted() ? stick.Root() : folder / "unmounted";
  fs::create_directories(root);
  const ProcessResult run = testsupport::RunAtomfix(
      {"-source", clip, "-source", tricky, "-source", tricky, "-stick", root, "-stickfolder", "VIDEO"});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(testsupport::RunAtomfix({"-source", clip, "-stick", root}).exitStatus, 0);
  EXPECT_EQ(FilesUnder(root), expected);
  if (!stick.Mounted()) {
    if (testsupport::RunProcess("mcopy", {"-V"}).exitStatus != 0) GTEST_SKIP() << "mtools is not installed";
    const ProcessResult copied = testsupport::RunProcess(
        "mcopy", {"-s", "-i", stick.Image(), root + "/VIDEO", root + "/MP_ROOT", "::/"});
    ASSERT_EQ(copied.exitStatus, 0) << copied.err;
    EXPECT_EQ(FilesInImage(stick.Image()), expected);
    std::cout
        << "The names were checked through mtools; the free space needs the image mounted (root, vfat)\n";
    return;
  }
  EXPECT_EQ(testsupport::RunAtomfix({"-source", root + "/VIDEO/tricky name _1_____ (2).MP4"}).exitStatus, 0);

  // Filled up to the last cluster: refused before anything is written.
  (void)testsupport::RunProcess("sh",
                                {"-c", "dd if=/dev/zero of='" + root + "/filler' bs=64k 2>/dev/null; sync"});
  const std::set<std::string> before = FilesUnder(root);
  const ProcessResult full = testsupport::RunAtomfix({"-source", clip, "-stick", root});
  EXPECT_EQ(full.exitStatus, 8) << full.out;
  EXPECT_TRUE(Contains(full.out, "Not enough free space on the stick: ")) << full.out;
  EXPECT_EQ(FilesUnder(root), before);
}

TEST(StickProgressTest, OnlyAVisibleConsoleGetsTheProgressLine) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = SmallClip();
  ASSERT_FALSE(clip.empty());
  TempFolder piped("stick-piped");
  const ProcessResult run = testsupport::RunAtomfix({"-source", clip, "-stick", piped.Path()});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_FALSE(Contains(run.out, "file 1 of 1")) << run.out;
  EXPECT_FALSE(Contains(run.out, "\r"));

  TempFolder shown("stick-terminal");
  const testsupport::TerminalResult terminal =
      testsupport::RunInTerminal(testsupport::AtomfixPath(), {"-source", clip, "-stick", shown.Path()},
                                 "Press any key to exit", "x", 30000);
  EXPECT_EQ(terminal.exitStatus, 0) << terminal.out;
  EXPECT_TRUE(Contains(terminal.out, "file 1 of 1: ")) << terminal.out;
  EXPECT_TRUE(Contains(terminal.out, "1 of 1 videos written")) << terminal.out;
}

}  // namespace
