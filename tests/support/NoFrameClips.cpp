/*
 * Makes small media clips with ffmpeg and turns them into files that are hard or impossible to
 * take a picture from. Some makers patch or cut the bytes in memory, finding the place by the atom
 * layout, the IVF frame headers or the AVI chunk tags; others run ffmpeg again with stream copy.
 * Each maker stops with an empty path when its source clip could not be made. The two tables at
 * the end pair names with the makers as function pointers, so listing the clips runs no ffmpeg.
 */
#include "tests/support/NoFrameClips.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "tests/support/AtomLayout.h"
#include "tests/support/ClipMaker.h"

namespace testsupport {

namespace {

const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=duration=2:size=320x240:rate=25"};

// The input comes first because ffmpeg applies codec options to the output named after them;
// placed before -i they would be taken as options of the input.
std::vector<std::string> Encoded(std::vector<std::string> encoder) {
  std::vector<std::string> arguments = kPicture;
  arguments.insert(arguments.end(), encoder.begin(), encoder.end());
  return arguments;
}

std::string H264Mp4() {
  return ClipMaker::Make("no-frame-source.mp4", Encoded({"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteAll(const std::string& name, const Bytes& bytes) {
  const std::string path = ClipMaker::PathFor(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? path : "";
}

// The file's first top-level atom of the type; size 0 when there is none.
AtomRecord TopLevel(const std::string& file, const char* type) {
  for (const AtomRecord& atom : ReadAtomLayout(file))
    if (atom.depth == 0 && atom.type == type) return atom;
  return {};
}

// Reads four bytes, so the caller must have checked that at + 4 is within bytes. The top byte is
// widened to unsigned before its shift, since a plain int could overflow into the sign. The bytes
// 10 02 00 00 (hex) give 0x210, or 528.
uint32_t LittleEndian32(const Bytes& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

}  // namespace

std::string MakeZeroedSamplesMp4() {
  const std::string source = H264Mp4();
  if (source.empty()) return "";
  Bytes bytes = ReadAll(source);
  const AtomRecord mdat = TopLevel(source, "mdat");
  // A missing mdat comes back with size 0 and is refused here, as is one that reaches past the end
  // of the bytes read, where the fill would write outside the vector.
  if (mdat.size < 8 || mdat.offset + mdat.size > bytes.size()) return "";
  // The atom's first 8 bytes, its size and type, stay as they are, so the file's structure still
  // parses and the sample tables still point inside it.
  std::fill(bytes.begin() + static_cast<ptrdiff_t>(mdat.offset + 8),
            bytes.begin() + static_cast<ptrdiff_t>(mdat.offset + mdat.size), 0);
  return WriteAll("zeroed-samples.mp4", bytes);
}

std::string MakeMoovOnlyMp4() {
  const std::string source = H264Mp4();
  if (source.empty()) return "";
  const Bytes bytes = ReadAll(source);
  Bytes kept;
  for (const AtomRecord& atom : ReadAtomLayout(source)) {
    // Nested atoms are skipped because their bytes are already inside the top-level atom copied
    // whole; taking them too would write them twice.
    if (atom.depth != 0 || atom.type == "mdat") continue;
    kept.insert(kept.end(), bytes.begin() + static_cast<ptrdiff_t>(atom.offset),
                bytes.begin() + static_cast<ptrdiff_t>(atom.offset + atom.size));
  }
  return TopLevel(source, "moov").size == 0 ? "" : WriteAll("moov-only.mp4", kept);
}

std::string MakeInvalidVp9Webm() {
  // IVF: a 32-byte file header, then per frame a 12-byte header whose first
  // four bytes give the frame's length.
  const std::string ivf = ClipMaker::Make(
      "vp9-source.ivf", Encoded({"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}));
  if (ivf.empty()) return "";
  Bytes bytes = ReadAll(ivf);
  // Needs a whole 12-byte header before reading a length. Each step moves on by at least 12 bytes,
  // so a frame of length 0 cannot stall the loop. With a first length of 500, bytes 44 to 543 are
  // zeroed and the next header is at 544.
  for (size_t at = 32; at + 12 <= bytes.size();) {
    const size_t length = LittleEndian32(bytes, at);
    // A last frame that claims more than the file holds is cut to the end of the bytes.
    const size_t end = std::min(bytes.size(), at + 12 + length);
    std::fill(bytes.begin() + static_cast<ptrdiff_t>(at + 12), bytes.begin() + static_cast<ptrdiff_t>(end),
              0);
    at = end;
  }
  const std::string zeroed = WriteAll("vp9-zeroed.ivf", bytes);
  if (zeroed.empty()) return "";
  // The muxer's own VP9 filter would refuse the frames.
  return ClipMaker::Make("invalid-vp9.webm", {"-i", zeroed, "-c", "copy", "-fflags", "-autobsf"});
}

std::string MakeTruncatedQuickTime() {
  // The faststart flag moves the movie header ahead of the media data; without it the cut below
  // would remove the sample tables too.
  const std::string source = ClipMaker::Make(
      "no-frame-source.mov", Encoded({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
  if (source.empty()) return "";
  const Bytes bytes = ReadAll(source);
  const AtomRecord mdat = TopLevel(source, "mdat");
  if (mdat.size == 0 || mdat.offset + 16 > bytes.size()) return "";
  // Keeps 16 bytes from the start of mdat, while its size field still states the full length. With
  // mdat at 2000 the file ends up 2016 bytes long.
  return WriteAll("truncated.mov",
                  Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(mdat.offset + 16)));
}

std::string MakePreRollKeyframeMp4() {
  // 6 s at 25 frames a second is 150 frames, fewer than the interval of 250, so the interval never
  // forces a second keyframe.
  const std::string source =
      ClipMaker::Make("pre-roll-source.mp4", {"-f", "lavfi", "-i", "testsrc2=duration=6:size=320x240:rate=25",
                                              "-c:v", "libx264", "-g", "250", "-pix_fmt", "yuv420p"});
  if (source.empty()) return "";
  // Stream copy cannot start between keyframes, so the frames before 1.5 s are carried along and
  // hidden by the edit list.
  return ClipMaker::Make("pre-roll-keyframe.mp4", {"-ss", "1.5", "-i", source, "-t", "3", "-c", "copy"});
}

std::string MakeNegativeOffsetsShortMov() {
  // 60 frames with an interval of 300, so again no keyframe is forced later on. The B-frames make
  // decoding order differ from display order, which is what gives the file composition offsets.
  const std::string source = ClipMaker::Make(
      "negative-offsets-source.mov", {"-f", "lavfi", "-i", "testsrc2=duration=2:size=320x240:rate=30", "-c:v",
                                      "libx264", "-g", "300", "-bf", "2", "-pix_fmt", "yuv420p"});
  if (source.empty()) return "";
  return ClipMaker::Make("negative-offsets.mov", {"-ss", "0.5", "-i", source, "-t", "0.1", "-c", "copy",
                                                  "-movflags", "+negative_cts_offsets"});
}

std::string MakeDamagedOneFrameAvi() {
  const std::string source = ClipMaker::Make(
      "one-frame.avi",
      {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "1", "-c:v", "msmpeg4v2"});
  if (source.empty()) return "";
  // The frame is the first video chunk of the movi list: its last tenth zeroed.
  Bytes bytes = ReadAll(source);
  const Bytes movi = {'m', 'o', 'v', 'i'}, video = {'0', '0', 'd', 'c'};
  const auto list = std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end());
  // Searching from the movi tag on keeps a matching tag in the headers before it from being taken
  // for the frame. If movi is missing, list is already the end and so is found.
  const auto found = std::search(list, bytes.end(), video.begin(), video.end());
  const size_t chunk = static_cast<size_t>(found - bytes.begin());
  // The tag and the length after it take 8 bytes, which must be there before the length is read.
  if (found == bytes.end() || chunk + 8 > bytes.size()) return "";
  const size_t length = LittleEndian32(bytes, chunk + 4);
  // Below 10 bytes the integer tenth is 0 and nothing would be damaged. A length of 4000 has its
  // last 400 bytes zeroed.
  if (length < 10 || chunk + 8 + length > bytes.size()) return "";
  std::fill(bytes.begin() + static_cast<ptrdiff_t>(chunk + 8 + length - length / 10),
            bytes.begin() + static_cast<ptrdiff_t>(chunk + 8 + length), 0);
  return WriteAll("damaged-one-frame.avi", bytes);
}

const std::vector<FrameClip>& RefusedFrameClips() {
  static const std::vector<FrameClip> clips = {
      // Keyframe 45 frames back and none after: decoded forward to 10 %.
      {"PreRollKeyframe", MakePreRollKeyframeMp4, 0.32},
      {"NegativeOffsetsShort", MakeNegativeOffsetsShortMov, 1.0 / 30},
      {"DamagedOneFrameAvi", MakeDamagedOneFrameAvi, -1},
  };
  return clips;
}

const std::vector<NoFrameClip>& NoFrameClips() {
  static const std::vector<NoFrameClip> clips = {
      {"ZeroedSamples", MakeZeroedSamplesMp4},
      {"MoovOnly", MakeMoovOnlyMp4},
      {"InvalidVp9", MakeInvalidVp9Webm},
      {"TruncatedQuickTime", MakeTruncatedQuickTime},
  };
  return clips;
}

}  // namespace testsupport
