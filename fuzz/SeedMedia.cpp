// Writes small hostile sources into a folder, as seeds for the open_source
// corpus: files of a few bytes that declare huge pictures or tables, made
// by the tests' own makers. An MP4 given on the command line (its 'moov'
// after its 'mdat') comes back with 30 million declared samples per video
// track.
//   usage: fuzz_seed_media <folder> [clip.mp4 ...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/HostileMedia.h"

namespace {

using testsupport::Bytes;

constexpr uint32_t kHugeSide = 16000;

bool Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  if (testsupport::WriteFileBytes(folder + "/" + name, bytes)) return true;
  std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
  return false;
}

// The picture's parameter sets and the start of its slice: enough for a
// decoder to size the frame.
Bytes HugeH264Start() {
  testsupport::H264Picture picture = testsupport::MakeFlatH264Picture(kHugeSide / 16, kHugeSide / 16);
  picture.slice.resize(64);
  return testsupport::AnnexB(picture);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [clip.mp4 ...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool written = Write(folder, "free-pixels.webp", testsupport::MakeFreePixelsWebp(kHugeSide, kHugeSide)) &&
                 Write(folder, "huge-screen.gif", testsupport::MakeLargeScreenGif(kHugeSide, kHugeSide)) &&
                 Write(folder, "huge-rle.bmp", testsupport::MakeRleBmp(kHugeSide, kHugeSide)) &&
                 Write(folder, "huge-sps.h264", HugeH264Start());
  for (int i = 2; i < argc && written; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const Bytes clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    written = Write(folder, "many-samples-" + std::to_string(i - 1) + ".mp4",
                    testsupport::DeclareManySamples(clip, 30'000'000));
  }
  return written ? 0 : 1;
}
