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

// The body is a version 0 'mvhd' of 100 bytes. The 76 zeros stand for rate (4), volume (2),
// reserved bytes (10), matrix (36) and predefined words (24), so the last word lands on the next
// track ID.
Bytes MovieHeader(uint32_t timescale, uint32_t duration) {
  return AtomBuilder("mvhd").U32(0).U32(0).U32(0).U32(timescale).U32(duration).Zeros(76).U32(2).Build();
}

// A version 0 'tkhd' body of 84 bytes; flags 3 mark the track as enabled and used in the movie.
// The duration counts in the movie's timescale, not the media's. The 52 zeros run from the
// reserved words through the matrix, and width and height follow as 16.16 fixed point, hence the
// shifts by 16.
Bytes TrackHeader(uint32_t trackId, uint32_t duration) {
  return AtomBuilder("tkhd")
      .U32(3)
      .U32(0)
      .U32(0)
      .U32(trackId)
      .U32(0)
      .U32(duration)
      .Zeros(52)
      .U32(64 << 16)
      .U32(48 << 16)
      .Build();
}

Bytes MediaHeader(uint32_t timescale, uint32_t duration) {
  return AtomBuilder("mdhd").U32(0).U32(0).U32(0).U32(timescale).U32(duration).U32(0).Build();
}

// How a seed's track departs from an ordinary one.
struct TrackShape {
  // Each pair is a sample count and the ticks each of those samples lasts. The counts should add
  // up to the track's samples, since nothing here checks them against the sizes.
  std::vector<std::pair<uint32_t, uint32_t>> timing;  // 'stts' runs; empty: every sample 100 ticks
  // Also written as the media's duration, so the media header declares one second at any
  // timescale.
  uint32_t mediaTimescale = 1000;
  const char* mediaName = "mdia";  // the media box's type
  // The whole atom with its header, since it goes into 'stbl' as it is.
  Bytes descriptions;              // 'stsd'; empty: one of no entries
};

// One chunk at chunkOffset holding every sample.
Bytes SampleTables(uint32_t chunkOffset, const std::vector<uint32_t>& sampleSizes, const TrackShape& shape) {
  const auto count = static_cast<uint32_t>(sampleSizes.size());
  AtomBuilder stsz("stsz");
  // The second zero is the common sample size; zero means that a size for each sample follows the
  // count.
  stsz.U32(0).U32(0).U32(count);
  for (uint32_t size : sampleSizes) stsz.U32(size);
  AtomBuilder stts("stts");
  // Without runs of its own, a track of three samples gets the single run {3, 100}, 300 ticks in
  // all.
  const auto timing =
      shape.timing.empty() ? std::vector<std::pair<uint32_t, uint32_t>>{{count, 100}} : shape.timing;
  stts.U32(0).U32(static_cast<uint32_t>(timing.size()));
  for (const auto& [samples, delta] : timing) stts.U32(samples).U32(delta);
  // The one 'stsc' entry says that from chunk 1 on each chunk holds count samples of description
  // 1, which matches the single offset in 'stco'.
  return MakeContainer(
      "stbl", {
                  shape.descriptions.empty() ? AtomBuilder("stsd").U32(0).U32(0).Build() : shape.descriptions,
                  stts.Build(),
                  AtomBuilder("stsc").U32(0).U32(1).U32(1).U32(count).U32(1).Build(),
                  stsz.Build(),
                  AtomBuilder("stco").U32(0).U32(1).U32(chunkOffset).Build(),
              });
}

// The edit list plays the media from its start at normal speed (0x10000 is 1.0) for 600 ticks, one
// second at the movie timescale of 600 that the callers write.
Bytes Track(std::string_view handler, uint32_t trackId, uint32_t chunkOffset,
            const std::vector<uint32_t>& sampleSizes, const TrackShape& shape = {}) {
  return MakeContainer(
      "trak",
      {
          TrackHeader(trackId, 600),
          MakeContainer("edts", {AtomBuilder("elst").U32(0).U32(1).U32(600).U32(0).U32(0x10000).Build()}),
          MakeContainer(shape.mediaName,
                        {
                            MediaHeader(shape.mediaTimescale, shape.mediaTimescale),
                            MakeHdlr(handler),
                            MakeContainer("minf",
                                          {
                                              MakeContainer("dinf", {MakeAtom("dref", Bytes(8, 0))}),
                                              SampleTables(chunkOffset, sampleSizes, shape),
                                          }),
                        }),
      });
}

// ftyp, mdat with the samples, then moov: the layout of a recorded file.
Bytes MovieWithSamples(bool withExtras, const TrackShape& videoShape = {},
                       const TrackShape& soundShape = {}) {
  const Bytes ftyp = MakeFtyp("isom", "0000", {"isom", "mp42"});
  const std::vector<uint32_t> video = {5, 3, 4};
  const std::vector<uint32_t> sound = {2, 2, 2, 2};
  Bytes payload;
  // Twelve bytes of video (5 + 3 + 4), then eight of sound (4 x 2). Change the sample sizes and
  // this count and the 12 in soundOffset must follow.
  for (int i = 0; i < 12 + 8; ++i) payload.push_back(static_cast<uint8_t>(i));
  // Chunk offsets count from the start of the file, so the 8 bytes of the 'mdat' header are added.
  // With a 'ftyp' of 24 bytes, video starts at 32 and sound at 44. As 'moov' comes last, its size
  // does not shift them.
  const auto videoOffset = static_cast<uint32_t>(ftyp.size() + 8);
  const uint32_t soundOffset = videoOffset + 12;
  // The extras branch ignores both shapes. Its text track adds no payload: its one-byte sample is
  // the first byte of the video.
  Bytes moov =
      withExtras
          ? MakeContainer("moov", {MovieHeader(600, 600), MakeAtom("iods", Bytes(8, 0)),
                                   Track("vide", 1, videoOffset, video), Track("soun", 2, soundOffset, sound),
                                   Track("text", 3, videoOffset, {1}),
                                   MakeContainer("udta", {MakeAtom("meta", Bytes(4, 0))})})
          : MakeContainer("moov", {MovieHeader(600, 600), Track("vide", 1, videoOffset, video, videoShape),
                                   Track("soun", 2, soundOffset, sound, soundShape)});
  return Concat({ftyp, MakeAtom("mdat", payload), moov});
}

// A phone's Live Photo sound: LPCM, mono at 44.1 kHz, in QuickTime's
// version-2 sound description.
Bytes Version2SoundDescriptions() {
  return AtomBuilder("stsd").U32(0).U32(1).Append(testsupport::MakeVersion2SoundEntry(44100.0, 1)).Build();
}

// The shapes of tracks that read as far as their timing: described.
TrackShape Described(std::string_view handler, TrackShape shape = {}) {
  // Descriptions already set are kept, so a shape can bring its own.
  if (shape.descriptions.empty()) shape.descriptions = testsupport::MakeSampleDescriptions(handler);
  return shape;
}

// A file of nothing but empty atoms, more than a file of its size may hold.
Bytes EmptyAtoms(size_t count) {
  // No payload, so each atom is a bare 8-byte header: 16417 of them make 131336 bytes.
  const Bytes atom = MakeAtom("free");
  Bytes file;
  for (size_t i = 0; i < count; ++i) file.insert(file.end(), atom.begin(), atom.end());
  return file;
}

// Each name becomes a file name in main, so it must be unique. Runs given for video cover its
// three samples: {3, 0} gives them no duration, while 1, 79999 and 40000 ticks at 1000000 per
// second add up to 0.12 s, the first lasting one microsecond.
std::vector<std::pair<std::string, Bytes>> Seeds() {
  return {
      {"psp-compatible", testsupport::MakePspCompatibleFile()},
      {"movie-with-samples", MovieWithSamples(false)},
      {"movie-with-extras", MovieWithSamples(true)},
      {"ftyp-free", Concat({MakeFtyp("MSNV", "0000", {"MSNV"}), MakeAtom("free")})},
      {"prof-inside-moov",
       Concat({MakeFtyp("isom", "MSNV", {}), MakeContainer("moov", {MakeUuid("PROF"), MakeHdlr("vide")})})},
      {"empty-containers", Concat({MakeContainer("moov", {MakeContainer("trak", {}), MakeAtom("udta")})})},
      {"sound-media-named-tref",
       MovieWithSamples(false, Described("vide"), Described("soun", TrackShape{{}, 1000, "tref", {}}))},
      {"video-of-no-durations",
       MovieWithSamples(false, Described("vide", TrackShape{{{3, 0}}, 1000, "mdia", {}}), Described("soun"))},
      {"microsecond-video-sample",
       MovieWithSamples(false,
                        Described("vide", TrackShape{{{1, 1}, {1, 79999}, {1, 40000}}, 1000000, "mdia", {}}),
                        Described("soun"))},
      {"lpcm-version-2", MovieWithSamples(false, Described("vide"),
                                          TrackShape{{}, 44100, "mdia", Version2SoundDescriptions()})},
      {"bytes-of-no-atom-after-the-movie",
       Concat({MovieWithSamples(false, Described("vide"), Described("soun")),
               Bytes{0x0D, 0x0F, 0x00, 0x00, 0x00, 0x01, 0x9C, 0xE2, 1, 2, 3, 4, 5}})},
      {"too-many-atoms", EmptyAtoms(16417)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : Seeds()) {
    // The first failed write ends the run with 1; seeds written before it stay in the folder.
    if (!testsupport::WriteFileBytes(std::string(argv[1]) + "/" + name + ".mp4", bytes)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
