// Every file call of a rewrite made to fail in turn: the Nth read, write,
// seek or close, for every N the run reaches. A run either fails and leaves
// the folder as it was (an existing target byte for byte, no new file), or
// succeeds with exactly the output of a run without faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;

// One row for each pairing of clip layout and kind of call. The kind goes before the colon of the
// fault plan, so "read" with n = 3 gives "read:3"; the name ends up in the gtest name, so it must
// be unique and fit an identifier.
struct FaultCase {
  const char* name;
  bool moovFirst;
  const char* kind;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// The test starts a whole process for each call it makes fail and gives up at 5000, so the clip
// has to stay short and small. The two layouts get separate file names, so neither overwrites the
// other.
std::string SmallClip(bool moovFirst) {
  std::vector<std::string> arguments = {"-f",       "lavfi",   "-i",   "testsrc2=size=64x48:rate=25",
                                        "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=24000",
                                        "-t",       "0.5",     "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-c:a", "aac"};
  if (moovFirst) {
    arguments.push_back("-movflags");
    arguments.push_back("+faststart");
  }
  return ClipMaker::Make(moovFirst ? "fault-moov-first.mp4" : "fault-mdat-first.mp4", arguments);
}


// The plan travels through env, so only this child sees the variable and the test's own
// environment stays as it was. A death by signal is recorded here, because the caller would
// otherwise take it for an orderly failure.
ProcessResult RunFaulty(const std::string& fault, const std::string& source, const std::string& target) {
  const std::string program = std::string(TEST_BINARY_DIR) + "/atomfix_faulty";
  ProcessResult result = testsupport::RunProcess(
      "env", {"ATOMFIX_FAULT=" + fault, program, "-source", source, "-target", target});
  EXPECT_EQ(result.signalNumber, 0) << fault;
  return result;
}

class FaultInjectionTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjectionTest, EveryFailureLeavesTheOldTargetAndEverySuccessIsWhole) {
  SKIP_WITHOUT_FFMPEG();
  const FaultCase& fault = GetParam();
  const std::string clip = SmallClip(fault.moovFirst);
  ASSERT_FALSE(clip.empty());

  TempFolder folder("fault-injection");
  const std::string reference = folder / "reference.mp4";
  const ProcessResult clean = testsupport::RunAtomfix({"-source", clip, "-target", reference});
  ASSERT_EQ(clean.exitStatus, 0) << clean.out;
  const std::string expected = ReadWholeFile(reference);
  // Judging the reference shows that the expected bytes are a file the program itself calls
  // compatible, not just whatever the first run wrote.
  const ProcessResult verdict = testsupport::RunAtomfix({"-source", reference});
  ASSERT_EQ(verdict.exitStatus, 0) << verdict.out;
  // The folder must be empty before the loop, as its checks compare the complete list of entries.
  std::filesystem::remove(reference);

  // Half the runs write over an existing target, half create it.
  const std::string oldContent = "the target as it was before the run\n";
  int failures = 0;
  int calls = 0;
  // No count is known beforehand: if a run makes 40 reads, n = 1 to 40 each hit one, n = 41 hits
  // none, and the loop ends with calls = 40.
  for (int n = 1;; ++n) {
    const bool targetExists = n % 2 == 1;
    const std::string target = folder / "target.mp4";
    std::filesystem::remove(target);
    if (targetExists) folder.WriteFile("target.mp4", oldContent);
    const std::string plan = std::string(fault.kind) + ":" + std::to_string(n);
    const ProcessResult run = RunFaulty(plan, clip, target);
    // The exit status cannot tell whether the fault was reached, since a run may survive one; the
    // message on standard error can.
    const bool injected = run.err.find("fault injected") != std::string::npos;
    const std::vector<std::string> expectedEntries = {"target.mp4"};
    if (run.exitStatus == 0) {
      EXPECT_EQ(ReadWholeFile(target), expected) << plan << " exited 0 with another output\n" << run.out;
      EXPECT_EQ(FolderEntries(folder.Path()), expectedEntries) << plan;
    } else {
      ++failures;
      EXPECT_TRUE(injected) << plan << " failed without a fault\n" << run.out;
      if (targetExists) {
        EXPECT_EQ(ReadWholeFile(target), oldContent) << plan << "\n" << run.out;
        EXPECT_EQ(FolderEntries(folder.Path()), expectedEntries) << plan;
      } else {
        EXPECT_TRUE(FolderEntries(folder.Path()).empty()) << plan << "\n" << run.out;
      }
    }
    // Leaving only after the checks means the final, undisturbed run is also held to the reference
    // output.
    if (!injected) break;
    calls = n;
    ASSERT_LT(n, 5000) << "the run never ends without a fault";
  }
  // The plan reached the run's calls, and some of them mattered.
  EXPECT_GT(calls, 0);
  // A run may get over a failed close, so for that kind no failed run is demanded.
  if (std::string(fault.kind) != "close") {
    EXPECT_GT(failures, 0);
  }
  std::cout << fault.name << ": " << calls << " calls, " << failures << " failed runs\n";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultInjectionTest,
    testing::Values(FaultCase{"MdatFirstRead", false, "read"}, FaultCase{"MdatFirstWrite", false, "write"},
                    FaultCase{"MdatFirstSeek", false, "seek"}, FaultCase{"MdatFirstClose", false, "close"},
                    FaultCase{"MoovFirstRead", true, "read"}, FaultCase{"MoovFirstWrite", true, "write"},
                    FaultCase{"MoovFirstSeek", true, "seek"}, FaultCase{"MoovFirstClose", true, "close"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
