// Writes small atom trees into a folder, as seeds for the fuzz corpora: the
// shapes the reader, the verdict and the rewrite treat differently, built
// with the tests' atom builder so their sizes are right.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/AtomBuilder.h"

namespace {

using testsupport::AtomBuilder;
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::MakeAtom;
using testsupport::MakeContainer;
using testsupport::MakeFtyp;
using testsupport::MakeHdlr;
using testsupport::MakeUuid;

Bytes MovieHeader(uint32_t timescale, uint32_t duration) {
  return AtomBuilder("mvhd").U32(0).U32(0).U32(0).U32(timescale).U32(duration).Zeros(76).U32(2).Build();
}

Bytes TrackHeader(uint32_t trackId, uint32_t duration) {
  return AtomBuilder("tkhd").U32(3).U32(0).U32(0).U32(trackId).U32(0).U32(duration).Zeros(52)
      .U32(64 << 16).U32(48 << 16).Build();
}

Bytes MediaHeader(uint32_t timescale, uint32_t duration) {
  return AtomBuilder("mdhd").U32(0).U32(0).U32(0).U32(timescale).U32(duration).U32(0).Build();
}

// One chunk at chunkOffset holding every sample.
Bytes SampleTables(uint32_t chunkOffset, const std::vector<uint32_t>& sampleSizes, uint32_t delta) {
  const auto count = static_cast<uint32_t>(sampleSizes.size());
  AtomBuilder stsz("stsz");
  stsz.U32(0).U32(0).U32(count);
  for (uint32_t size : sampleSizes) stsz.U32(size);
  return MakeContainer("stbl", {
      AtomBuilder("stsd").U32(0).U32(0).Build(),
      AtomBuilder("stts").U32(0).U32(1).U32(count).U32(delta).Build(),
      AtomBuilder("stsc").U32(0).U32(1).U32(1).U32(count).U32(1).Build(),
      stsz.Build(),
      AtomBuilder("stco").U32(0).U32(1).U32(chunkOffset).Build(),
  });
}

Bytes Track(std::string_view handler, uint32_t trackId, uint32_t chunkOffset,
            const std::vector<uint32_t>& sampleSizes) {
  return MakeContainer("trak", {
      TrackHeader(trackId, 600),
      MakeContainer("edts", {AtomBuilder("elst").U32(0).U32(1).U32(600).U32(0).U32(0x10000).Build()}),
      MakeContainer("mdia", {
          MediaHeader(1000, 1000),
          MakeHdlr(handler),
          MakeContainer("minf", {
              MakeContainer("dinf", {MakeAtom("dref", Bytes(8, 0))}),
              SampleTables(chunkOffset, sampleSizes, 100),
          }),
      }),
  });
}

// ftyp, mdat with the samples, then moov: the layout of a recorded file.
Bytes MovieWithSamples(bool withExtras) {
  const Bytes ftyp = MakeFtyp("isom", "0000", {"isom", "mp42"});
  const std::vector<uint32_t> video = {5, 3, 4};
  const std::vector<uint32_t> sound = {2, 2, 2, 2};
  Bytes payload;
  for (int i = 0; i < 12 + 8; ++i) payload.push_back(static_cast<uint8_t>(i));
  const auto videoOffset = static_cast<uint32_t>(ftyp.size() + 8);
  const uint32_t soundOffset = videoOffset + 12;
  Bytes moov = withExtras
      ? MakeContainer("moov", {MovieHeader(600, 600), MakeAtom("iods", Bytes(8, 0)),
                               Track("vide", 1, videoOffset, video), Track("soun", 2, soundOffset, sound),
                               Track("text", 3, videoOffset, {1}),
                               MakeContainer("udta", {MakeAtom("meta", Bytes(4, 0))})})
      : MakeContainer("moov", {MovieHeader(600, 600), Track("vide", 1, videoOffset, video),
                               Track("soun", 2, soundOffset, sound)});
  return Concat({ftyp, MakeAtom("mdat", payload), moov});
}

std::vector<std::pair<std::string, Bytes>> Seeds() {
  return {
      {"psp-compatible", testsupport::MakePspCompatibleFile()},
      {"movie-with-samples", MovieWithSamples(false)},
      {"movie-with-extras", MovieWithSamples(true)},
      {"ftyp-free", Concat({MakeFtyp("MSNV", "0000", {"MSNV"}), MakeAtom("free")})},
      {"prof-inside-moov", Concat({MakeFtyp("isom", "MSNV", {}),
                                   MakeContainer("moov", {MakeUuid("PROF"), MakeHdlr("vide")})})},
      {"empty-containers", Concat({MakeContainer("moov", {MakeContainer("trak", {}), MakeAtom("udta")})})},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : Seeds()) {
    if (!testsupport::WriteFileBytes(std::string(argv[1]) + "/" + name + ".mp4", bytes)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
