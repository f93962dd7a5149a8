// The thumbnailer and ffmpeg run as the end-to-end tests of hostile sources
// run them: the thumbnailer timed and killed should it outlast a guard.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"

namespace testsupport {

struct TimedRun {
  ProcessResult result;
  std::chrono::milliseconds elapsed{0};
};

// program with arguments, killed after killAfterSeconds: a run the limits
// failed to hold then fails its test instead of hanging it.
TimedRun RunTimed(const std::string& program, const std::vector<std::string>& arguments,
                  int killAfterSeconds = 20);

// thumbnailer -source source -target target, timed as RunTimed times it.
TimedRun RunThumbnailerTimed(const std::string& source, const std::string& target, int killAfterSeconds = 20);

// ffmpeg, quiet, never reading standard input, overwriting its output; a
// failure also fails the test, with ffmpeg's messages.
bool RunFfmpeg(const std::vector<std::string>& arguments);

}  // namespace testsupport
