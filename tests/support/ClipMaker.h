// Makes test clips with the ffmpeg command at run time, into a temporary
// folder of this test run that is removed when the test program ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

class ClipMaker {
 public:
  // True when the ffmpeg command can be run.
  static bool FfmpegAvailable();
  // The folder of this run, made on first use.
  static const std::string& TempDir();
  // Runs ffmpeg with the given arguments and TempDir()/name as the output,
  // once per name and run; later calls give the same file. Returns the path,
  // or an empty string when ffmpeg failed (its standard error is printed).
  static std::string Make(const std::string& name, const std::vector<std::string>& ffmpegArguments);
  // A path in TempDir() for a file the test writes itself.
  static std::string PathFor(const std::string& name);
};

// The ffmpeg arguments of an H.264 and AAC clip of seconds of FFmpeg's test
// pattern (testsrc2=<video>) and a 440 Hz tone (sine=frequency=440:<sound>),
// then extra.
std::vector<std::string> TestPatternClipArguments(const std::string& video, const std::string& sound,
                                                  double seconds, const std::vector<std::string>& extra);

// Announces loudly and skips the test when ffmpeg is missing: the build
// machines install it, so a skip there means a broken set-up, not a pass.
void PrintFfmpegMissing();

}  // namespace testsupport

#define SKIP_WITHOUT_FFMPEG()                           \
  do {                                                  \
    if (!::testsupport::ClipMaker::FfmpegAvailable()) { \
      ::testsupport::PrintFfmpegMissing();              \
      GTEST_SKIP() << "ffmpeg is not installed";        \
    }                                                   \
  } while (0)
