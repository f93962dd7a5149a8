/*
 * Makes clips by running ffmpeg as a child process and remembers the path of each finished one, so
 * tests that ask for the same name share a file. Make looks in that map first; on a miss it puts
 * its own options before the caller's and the output path last. The map, the folder and the answer
 * about ffmpeg are function statics, set up on first use.
 */
#include "tests/support/ClipMaker.h"

#include <cstdio>
#include <map>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

namespace {

std::map<std::string, std::string>& MadeClips() {
  static std::map<std::string, std::string> clips;
  return clips;
}

}  // namespace

bool ClipMaker::FfmpegAvailable() {
  static const bool available = RunProcess("ffmpeg", {"-hide_banner", "-version"}).exitStatus == 0;
  return available;
}

const std::string& ClipMaker::TempDir() {
  // Removed with everything in it when the test program ends.
  static TempFolder folder("atomfix-tests");
  return folder.Path();
}

std::string ClipMaker::PathFor(const std::string& name) { return TempDir() + "/" + name; }

std::string ClipMaker::Make(const std::string& name, const std::vector<std::string>& ffmpegArguments) {
  // The name alone is the key: a second call with other arguments still gets the first clip, so
  // different clips need different names.
  auto found = MadeClips().find(name);
  if (found != MadeClips().end()) return found->second;

  std::string path = PathFor(name);
  // -nostdin keeps ffmpeg from waiting for input, and -y lets it overwrite a file left by a failed
  // try.
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  arguments.insert(arguments.end(), ffmpegArguments.begin(), ffmpegArguments.end());
  arguments.push_back(path);
  ProcessResult result = RunProcess("ffmpeg", arguments);
  if (result.exitStatus != 0) {
    std::fprintf(stderr, "ffmpeg failed making %s (status %d):\n%s\n", name.c_str(), result.exitStatus,
                 result.err.c_str());
    // A failure is not stored, so the next call with this name runs ffmpeg again.
    return std::string();
  }
  MadeClips().emplace(name, path);
  return path;
}

std::vector<std::string> TestPatternClipArguments(const std::string& video, const std::string& sound,
                                                  double seconds, const std::vector<std::string>& extra) {
  // Both sources are endless by default; -t stands after the inputs and so limits the output.
  std::vector<std::string> arguments = {"-f",       "lavfi",
                                        "-i",       "testsrc2=" + video,
                                        "-f",       "lavfi",
                                        "-i",       "sine=frequency=440:" + sound,
                                        "-t",       std::to_string(seconds),
                                        "-c:v",     "libx264",
                                        "-pix_fmt", "yuv420p",
                                        "-c:a",     "aac"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

void PrintFfmpegMissing() {
  std::fprintf(stderr,
               "\n*** ffmpeg NOT FOUND: end-to-end tests on real clips are SKIPPED. ***\n"
               "*** Install it (apt-get install ffmpeg) for a complete test run. ***\n\n");
}

}  // namespace testsupport
