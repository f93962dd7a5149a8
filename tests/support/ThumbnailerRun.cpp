/*
 * Runs external programs for the end-to-end tests through RunProcess. RunThumbnailerTimed supplies
 * the thumbnailer's path and options to RunTimed, which wraps the command in timeout and measures
 * it, while RunFfmpeg puts fixed options ahead of the caller's and checks the exit status.
 */
#include "tests/support/ThumbnailerRun.h"

#include <gtest/gtest.h>

namespace testsupport {

TimedRun RunTimed(const std::string& program, const std::vector<std::string>& arguments,
                  int killAfterSeconds) {
  // KILL cannot be caught or ignored, so even a program that hangs with its signals blocked ends.
  std::vector<std::string> guarded = {"-s", "KILL", std::to_string(killAfterSeconds), program};
  guarded.insert(guarded.end(), arguments.begin(), arguments.end());
  const auto start = std::chrono::steady_clock::now();
  TimedRun run;
  run.result = RunProcess("timeout", guarded);
  run.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return run;
}

TimedRun RunThumbnailerTimed(const std::string& source, const std::string& target, int killAfterSeconds) {
  return RunTimed(std::string(TEST_BINARY_DIR) + "/thumbnailer", {"-source", source, "-target", target},
                  killAfterSeconds);
}

bool RunFfmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const ProcessResult run = RunProcess("ffmpeg", all);
  // The expectation records the failure without leaving the function, so the caller still gets
  // false and can stop.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.exitStatus == 0;
}

}  // namespace testsupport
