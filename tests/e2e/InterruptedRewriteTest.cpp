// A rewrite of a large clip ended from outside, and two rewrites of one
// target at once. The target is always the old file or one whole output.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/RunningAtomfix.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::NoiseClip;
using testsupport::RunningAtomfix;
using testsupport::WaitForNewFileOfAtLeast;

// Ends rewrites of a large noise clip part-way, by a signal or a broken output pipe, and lets two
// rewrites race for one target. Each check reads what is left on disk: the target's bytes and the
// folder's entries. A run must be well into writing its new file before it is interrupted, and
// both racing runs are started before either is waited for. Without that order the old target
// would survive, or one output would win, without the hard case being tried.
std::string LargeClip() { return NoiseClip("interrupt-300mb.mp4", "6.5"); }

// Compares in blocks of 1 MiB, so large outputs are not held in memory whole. A file that cannot
// be opened counts as different, so a missing target fails the caller's check.
bool SameBytes(const std::string& first, const std::string& second) {
  std::ifstream a(first, std::ios::binary);
  std::ifstream b(second, std::ios::binary);
  if (!a || !b) return false;
  std::vector<char> blockA(1 << 20);
  std::vector<char> blockB(1 << 20);
  while (true) {
    a.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
    b.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
    if (a.gcount() != b.gcount()) return false;
    // Only the bytes just read count: after a short last block the buffer still holds bytes of the
    // block before. Files of 2.5 MiB take blocks of 1, 1 and 0.5 MiB, then a read of 0 bytes that
    // ends the loop with true.
    if (!std::equal(blockA.begin(), blockA.begin() + a.gcount(), blockB.begin())) return false;
    if (a.gcount() == 0) return true;
  }
}


// 20 MiB, or 20971520 bytes. It must stay well below the size of the finished output, or the run
// could end before the wait is over.
constexpr uint64_t kWellUnderWay = 20u << 20;

// The signal number is also the expected cause of death; for the broken pipe it is that alone, as
// nothing is sent.
struct Interruption {
  const char* name;
  int signalNumber;
  bool breakThePipe;  // close our end of standard output instead of signalling
};

TEST(InterruptedRewriteTest, AnInterruptedRunLeavesTheOldTargetAndAtMostAKilledRunsNewFile) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = LargeClip();
  ASSERT_FALSE(clip.empty());
  TempFolder folder("interrupted");
  const std::string target = folder / "target.mp4";
  const std::string oldContent(1 << 20, 'o');
  const Interruption interruptions[] = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      // As `atomfix ... | head` does: the next line written breaks the pipe.
      {"SIGPIPE", SIGPIPE, true},
      // Nothing can clean up after this one: the hidden new file stays.
      {"SIGKILL", SIGKILL, false},
  };
  for (const Interruption& interruption : interruptions) {
    SCOPED_TRACE(interruption.name);
    // Written anew for each interruption, so damage done in one round cannot carry over into the
    // next.
    folder.WriteFile("target.mp4", oldContent);
    RunningAtomfix run({"-source", clip, "-target", target});
    ASSERT_TRUE(run.Started());
    if (!interruption.breakThePipe) run.StartDraining();
    ASSERT_TRUE(WaitForNewFileOfAtLeast(run, folder.Path(), kWellUnderWay))
        << "the run ended before the signal";
    if (interruption.breakThePipe) {
      run.CloseOutput();
    } else {
      ASSERT_EQ(kill(run.Pid(), interruption.signalNumber), 0);
    }
    const int status = run.Wait();
    // The run has to die of the signal itself. Cleaning up and then exiting with a code such as
    // 130 would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), interruption.signalNumber);
    EXPECT_EQ(ReadWholeFile(target), oldContent);
    std::vector<std::string> entries = FolderEntries(folder.Path());
    // A killed run may leave one extra entry or none; more than one fails the comparison below.
    // The index relies on the names being in order, where '.' comes before 't'.
    if (interruption.signalNumber == SIGKILL && entries.size() == 2) {
      EXPECT_EQ(entries[0].rfind(".target.mp4.", 0), 0u) << entries[0];
      std::filesystem::remove(folder / entries[0]);
      entries.erase(entries.begin());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"target.mp4"});
  }
}

// Runs that differ in one profile value, so their outputs differ; each
// reference is made alone, under the same file name in a folder of its own
// (the name may go into the output).
TEST(ConcurrentRewriteTest, TwoRunsOnOneTargetLeaveOneWholeOutput) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = NoiseClip("concurrent-100mb.mp4", "2");
  ASSERT_FALSE(clip.empty());
  TempFolder folder("concurrent");
  const std::vector<std::vector<std::string>> options = {{"-vkbit", "1000"}, {"-vkbit", "2000"}};
  std::vector<std::string> references;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string own = folder / ("reference" + std::to_string(i));
    std::filesystem::create_directory(own);
    std::vector<std::string> arguments = {"-source", clip, "-target", own + "/target.mp4"};
    arguments.insert(arguments.end(), options[i].begin(), options[i].end());
    ASSERT_EQ(testsupport::RunAtomfix(arguments).exitStatus, 0);
    references.push_back(own + "/target.mp4");
  }
  // With equal references, a target mixed from both runs could still match one of them, and the
  // last check would prove nothing.
  ASSERT_FALSE(SameBytes(references[0], references[1]));

  const std::string shared = folder / "shared";
  std::filesystem::create_directory(shared);
  const std::string target = shared + "/target.mp4";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "new target" : "existing target");
    std::vector<std::unique_ptr<RunningAtomfix>> runs;
    for (const std::vector<std::string>& each : options) {
      std::vector<std::string> arguments = {"-source", clip, "-target", target};
      arguments.insert(arguments.end(), each.begin(), each.end());
      runs.push_back(std::make_unique<RunningAtomfix>(arguments));
      ASSERT_TRUE(runs.back()->Started());
      runs.back()->StartDraining();
    }
    for (auto& run : runs) {
      const int status = run->Wait();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Which run wins is left open; a blend or a cut-off file matches neither reference.
    EXPECT_TRUE(SameBytes(target, references[0]) || SameBytes(target, references[1]))
        << "the target is neither run's output";
    EXPECT_EQ(FolderEntries(shared), std::vector<std::string>{"target.mp4"});
  }
}

}  // namespace
