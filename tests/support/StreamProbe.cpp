/*
 * Asks ffprobe and ffmpeg about a media file through RunProcess and hands back their text as lines
 * or one string. The two packet functions record a test failure when ffprobe fails, yet still
 * return what it printed; StreamField and DecodeErrors leave the judgement to the caller.
 */
#include "tests/support/StreamProbe.h"

#include <gtest/gtest.h>

#include "tests/support/ProcessRunner.h"

namespace testsupport {

std::vector<std::string> PacketFields(const std::string& file, const std::string& stream,
                                      const std::string& field) {
  // nw=1 and nk=1 drop the section wrappers and the key names, so each line is a bare value.
  const ProcessResult probe =
      RunProcess("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "packet=" + field,
                             "-of", "default=nw=1:nk=1", file});
  EXPECT_EQ(probe.exitStatus, 0) << probe.err;
  return SplitLines(probe.out);
}

std::vector<std::string> PacketHashes(const std::string& file, const std::string& stream) {
  const ProcessResult probe =
      RunProcess("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "packet=data_hash",
                             "-show_data_hash", "md5", "-of", "default=nw=1:nk=1", file});
  EXPECT_EQ(probe.exitStatus, 0) << probe.err;
  std::vector<std::string> hashes;
  for (const std::string& line : SplitLines(probe.out)) {
    // Keeps any other line of output from being counted as a packet.
    if (line.rfind("MD5:", 0) == 0) hashes.push_back(line);
  }
  return hashes;
}

std::string StreamField(const std::string& file, const std::string& stream, const std::string& field) {
  const ProcessResult probe =
      RunProcess("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "stream=" + field,
                             "-of", "default=nw=1:nk=1", file});
  // A failed probe without output gives an empty string too, just like a missing field.
  const std::vector<std::string> lines = SplitLines(probe.out);
  return lines.empty() ? std::string() : lines.front();
}

std::string DecodeErrors(const std::string& file) {
  const ProcessResult decode = RunProcess("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"});
  // The exit status is added so that a failure without any message still gives a non-empty result.
  return decode.out + decode.err +
         (decode.exitStatus == 0 ? "" : "exit status " + std::to_string(decode.exitStatus));
}

}  // namespace testsupport
