// Movies for the rewrite tests, built in code: header and sample-table atoms
// with their fields spelled out, whole tracks, and files whose sample bytes
// lie where the chunk offsets say.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "atomfix/options/AtomfixCommandLine.h"
#include "tests/atomfix/MovieFixture.h"
#include "tests/support/AtomBuilder.h"

namespace atomfixtest {

using testsupport::AtomBuilder;
using testsupport::MakeAtom;
using testsupport::MakeContainer;

inline AtomfixOptions DefaultOptions() { return AtomfixCommandLine().Options; }

// An atom record holding exactly these bytes (header included), unlinked.
inline Atom* AtomFromBytes(MovieFile& movie, const Bytes& bytes) {
  Atom* atom = movie.Tree.NewAtom(FourCCFromBytes(bytes.data() + 4), static_cast<uint32_t>(bytes.size()));
  std::memcpy(atom->Buffer->Data(), bytes.data(), bytes.size());
  return atom;
}

inline Bytes MakeMvhd(uint32_t timescale, uint32_t duration, uint32_t nextTrackId = 2) {
  AtomBuilder mvhd("mvhd");
  mvhd.U32(0);                 // version 0, flags
  mvhd.U32(0).U32(0);          // creation, modification time
  mvhd.U32(timescale);         // 20
  mvhd.U32(duration);          // 24
  mvhd.U32(0x00010000);        // rate 1.0
  mvhd.U16(0x0100).Zeros(10);  // volume 1.0, reserved
  mvhd.Zeros(36);              // matrix
  mvhd.Zeros(24);              // pre-defined
  mvhd.U32(nextTrackId);       // 104
  return mvhd.Build();         // 108 bytes
}

// Version 1: 64-bit times move the timescale to 28, the duration to 32 and
// the next track ID to 116.
inline Bytes MakeMvhdV1(uint32_t timescale, uint64_t duration) {
  AtomBuilder mvhd("mvhd");
  mvhd.U32(0x01000000);        // version 1, flags
  mvhd.U64(0).U64(0);          // creation, modification time
  mvhd.U32(timescale);         // 28
  mvhd.U64(duration);          // 32
  mvhd.U32(0x00010000);        // rate
  mvhd.U16(0x0100).Zeros(10);  // volume, reserved
  mvhd.Zeros(36);              // matrix
  mvhd.Zeros(24);              // pre-defined
  mvhd.U32(2);                 // 116: next track ID
  return mvhd.Build();         // 120 bytes
}

// Flags 3: enabled, in the movie.
inline Bytes MakeTkhd(uint32_t trackId, uint32_t duration, uint32_t flags = 3) {
  AtomBuilder tkhd("tkhd");
  tkhd.U32(flags);      // version 0, flags
  tkhd.U32(0).U32(0);   // creation, modification time
  tkhd.U32(trackId);    // 20
  tkhd.U32(0);          // reserved
  tkhd.U32(duration);   // 28
  tkhd.Zeros(8);        // reserved
  tkhd.Zeros(8);        // layer, alternate group, volume, reserved
  tkhd.Zeros(36);       // matrix
  tkhd.U32(0).U32(0);   // 84, 88: width, height
  return tkhd.Build();  // 92 bytes
}

inline Bytes MakeTkhdV1(uint32_t trackId, uint64_t duration) {
  AtomBuilder tkhd("tkhd");
  tkhd.U32(0x01000003);  // version 1, flags
  tkhd.U64(0).U64(0);    // creation, modification time
  tkhd.U32(trackId);     // 28
  tkhd.U32(0);           // reserved
  tkhd.U64(duration);    // 36
  tkhd.Zeros(8);         // reserved
  tkhd.Zeros(8);         // layer, alternate group, volume, reserved
  tkhd.Zeros(36);        // matrix
  tkhd.U32(0).U32(0);    // 96, 100: width, height
  return tkhd.Build();   // 104 bytes
}

inline Bytes MakeMdhd(uint32_t timescale, uint32_t duration) {
  AtomBuilder mdhd("mdhd");
  mdhd.U32(0);              // version 0, flags
  mdhd.U32(0).U32(0);       // creation, modification time
  mdhd.U32(timescale);      // 20
  mdhd.U32(duration);       // 24
  mdhd.U16(0x55C4).U16(0);  // language und, pre-defined
  return mdhd.Build();      // 32 bytes
}

inline Bytes MakeMdhdV1(uint32_t timescale, uint64_t duration) {
  AtomBuilder mdhd("mdhd");
  mdhd.U32(0x01000000);     // version 1, flags
  mdhd.U64(0).U64(0);       // creation, modification time
  mdhd.U32(timescale);      // 28
  mdhd.U64(duration);       // 32
  mdhd.U16(0x55C4).U16(0);  // language, pre-defined
  return mdhd.Build();      // 44 bytes
}

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

// 'stts' or 'ctts' (version 0): count, value pairs.
inline Bytes MakeTimingTable(const char (&type)[5], const Entries& entries, uint8_t version = 0) {
  AtomBuilder table(type);
  table.U8(version).U8(0).U16(0);  // version, flags
  table.U32(static_cast<uint32_t>(entries.size()));
  for (const auto& [count, value] : entries) table.U32(count).U32(value);
  return table.Build();
}

struct StscEntry {
  uint32_t firstChunk;
  uint32_t samplesPerChunk;
};

inline Bytes MakeStsc(const std::vector<StscEntry>& entries) {
  AtomBuilder stsc("stsc");
  stsc.U32(0);
  stsc.U32(static_cast<uint32_t>(entries.size()));
  for (const StscEntry& e : entries) stsc.U32(e.firstChunk).U32(e.samplesPerChunk).U32(1);
  return stsc.Build();
}

inline Bytes MakeStsz(const std::vector<uint32_t>& sizes, uint32_t fixedSize = 0, uint32_t fixedCount = 0) {
  AtomBuilder stsz("stsz");
  stsz.U32(0);
  stsz.U32(fixedSize);
  stsz.U32(fixedSize != 0 ? fixedCount : static_cast<uint32_t>(sizes.size()));
  for (uint32_t size : sizes) stsz.U32(size);
  return stsz.Build();
}

inline Bytes MakeStco(const std::vector<uint32_t>& offsets) {
  AtomBuilder stco("stco");
  stco.U32(0);
  stco.U32(static_cast<uint32_t>(offsets.size()));
  for (uint32_t offset : offsets) stco.U32(offset);
  return stco.Build();
}

inline Bytes MakeCo64(const std::vector<uint64_t>& offsets) {
  AtomBuilder co64("co64");
  co64.U32(0);
  co64.U32(static_cast<uint32_t>(offsets.size()));
  for (uint64_t offset : offsets) co64.U64(offset);
  return co64.Build();
}

// 'stsd' of one sample entry, as short as a whole entry can be: its header,
// the reserved bytes and the data reference index.
inline Bytes MakeStsd(const std::string& handler) {
  AtomBuilder entry(handler == "soun" ? "mp4a" : "avc1");
  entry.Zeros(6).U16(1);
  AtomBuilder stsd("stsd");
  stsd.U32(0).U32(1).Append(entry.Build());
  return stsd.Build();
}

// What one track of a built movie holds.
struct TrackRecipe {
  std::string handler = "vide";
  uint32_t trackId = 1;
  uint32_t tkhdDuration = 6000;  // in the movie timescale
  uint32_t mediaTimescale = 600;
  Entries stts;  // empty: one entry of all samples, delta 20
  std::vector<uint32_t> sampleSizes;
  std::vector<StscEntry> stsc;  // empty: all samples in one chunk
  std::vector<uint32_t> chunkOffsets;
  uint32_t fixedSampleSize = 0;  // with fixedSampleCount instead of sampleSizes
  uint32_t fixedSampleCount = 0;
  std::vector<Bytes> extraChildren;  // more 'trak' children, after 'mdia'
  bool version1 = false;             // 'tkhd' and 'mdhd' with 64-bit times
  bool enabled = true;               // the 'tkhd' flag a player looks at
  uint32_t chunkOffsetError = 0;     // added to every chunk offset BuildMovieFile fills in
};

inline uint32_t SampleCountOf(const TrackRecipe& recipe) {
  return recipe.fixedSampleSize != 0 ? recipe.fixedSampleCount
                                     : static_cast<uint32_t>(recipe.sampleSizes.size());
}

inline Bytes MakeFullTrack(const TrackRecipe& recipe) {
  const uint32_t samples = SampleCountOf(recipe);
  const Entries stts = recipe.stts.empty() ? Entries{{samples, 20}} : recipe.stts;
  const std::vector<StscEntry> stsc =
      recipe.stsc.empty() ? std::vector<StscEntry>{{1, samples}} : recipe.stsc;
  Bytes stbl =
      MakeContainer("stbl", {MakeStsd(recipe.handler), MakeTimingTable("stts", stts), MakeStsc(stsc),
                             MakeStsz(recipe.sampleSizes, recipe.fixedSampleSize, recipe.fixedSampleCount),
                             MakeStco(recipe.chunkOffsets)});
  const Bytes mdhd = recipe.version1 ? MakeMdhdV1(recipe.mediaTimescale, recipe.tkhdDuration)
                                     : MakeMdhd(recipe.mediaTimescale, recipe.tkhdDuration);
  const Bytes tkhd = recipe.version1 ? MakeTkhdV1(recipe.trackId, recipe.tkhdDuration)
                                     : MakeTkhd(recipe.trackId, recipe.tkhdDuration, recipe.enabled ? 3 : 2);
  Bytes mdia =
      MakeContainer("mdia", {mdhd, testsupport::MakeHdlr(recipe.handler), MakeContainer("minf", {stbl})});
  Bytes trak = testsupport::Concat({tkhd, mdia});
  for (const Bytes& extra : recipe.extraChildren) trak.insert(trak.end(), extra.begin(), extra.end());
  return MakeAtom("trak", trak);
}

// Sample k of a track: size bytes, all of them (tag + k), so a misplaced
// byte shows which sample it came from.
inline Bytes SampleBytes(uint8_t tag, uint32_t k, uint32_t size) {
  return Bytes(size, static_cast<uint8_t>(tag + k));
}

// ftyp (24 bytes), mdat holding the video chunks' samples (tag 0x10 + k)
// then the sound chunks' (tag 0x80 + k), then moov { mvhd, video trak,
// sound trak }: the usual layout of an encoder. The chunk offsets are
// filled in; each track keeps its stsc layout.
struct MovieRecipe {
  uint32_t movieTimescale = 600;
  uint32_t movieDuration = 6000;
  TrackRecipe video;
  TrackRecipe sound;
  std::vector<Bytes> extraMoovChildren;  // after the tracks
  bool version1Movie = false;            // 'mvhd' with 64-bit times
  bool moovFirst = false;                // ftyp, moov, mdat, as after a "fast start"
};

inline std::vector<uint32_t> ChunkSampleCounts(const TrackRecipe& recipe, size_t chunkCount) {
  std::vector<uint32_t> counts;
  const std::vector<StscEntry> stsc =
      recipe.stsc.empty() ? std::vector<StscEntry>{{1, SampleCountOf(recipe)}} : recipe.stsc;
  size_t entry = 0;
  for (size_t chunk = 0; chunk < chunkCount; ++chunk) {
    if (entry + 1 < stsc.size() && chunk + 1 >= stsc[entry + 1].firstChunk) ++entry;
    counts.push_back(stsc[entry].samplesPerChunk);
  }
  return counts;
}

inline Bytes BuildMovieFile(MovieRecipe recipe, size_t videoChunks = 1, size_t soundChunks = 1) {
  const Bytes ftyp = testsupport::MakeFtyp("isom", std::string("\0\0\x02\0", 4), {"isom", "mp41"});
  Bytes payload;
  Bytes moov;
  // With moov first the offsets depend on its size, which the offsets'
  // values do not change: the second pass places the samples behind it.
  for (int pass = 0; pass < 2; ++pass) {
    const size_t dataStart = ftyp.size() + 8 + (recipe.moovFirst && pass == 1 ? moov.size() : 0);
    payload.clear();
    auto place = [&](TrackRecipe& track, size_t chunks, uint8_t tag) {
      track.chunkOffsets.clear();
      uint32_t k = 0;
      for (uint32_t count : ChunkSampleCounts(track, chunks)) {
        track.chunkOffsets.push_back(static_cast<uint32_t>(dataStart + payload.size()) +
                                     track.chunkOffsetError);
        for (uint32_t i = 0; i < count; ++i, ++k) {
          // Tables that disagree on purpose may name more samples than there are sizes.
          const uint32_t size = track.fixedSampleSize != 0     ? track.fixedSampleSize
                                : k < track.sampleSizes.size() ? track.sampleSizes[k]
                                                               : 0;
          const Bytes sample = SampleBytes(tag, k, size);
          payload.insert(payload.end(), sample.begin(), sample.end());
        }
      }
    };
    place(recipe.video, videoChunks, 0x10);
    place(recipe.sound, soundChunks, 0x80);
    const Bytes mvhd = recipe.version1Movie ? MakeMvhdV1(recipe.movieTimescale, recipe.movieDuration)
                                            : MakeMvhd(recipe.movieTimescale, recipe.movieDuration);
    Bytes content = testsupport::Concat({mvhd, MakeFullTrack(recipe.video), MakeFullTrack(recipe.sound)});
    for (const Bytes& extra : recipe.extraMoovChildren)
      content.insert(content.end(), extra.begin(), extra.end());
    moov = MakeAtom("moov", content);
  }
  if (recipe.moovFirst) return testsupport::Concat({ftyp, moov, MakeAtom("mdat", payload)});
  return testsupport::Concat({ftyp, MakeAtom("mdat", payload), moov});
}

// A video track of three samples (300, 300, 400 bytes) and a sound track of
// three (50, 50, 100), each in one chunk, both of 10 seconds in a movie of
// 10 seconds (timescale 600): the video at 0.3 frames a second (media
// timescale 600), the sound in samples of 80000 ticks at 24000.
inline MovieRecipe TenSecondMovie() {
  MovieRecipe recipe;
  recipe.video.handler = "vide";
  recipe.video.trackId = 1;
  recipe.video.stts = {{3, 2000}};
  recipe.video.sampleSizes = {300, 300, 400};
  recipe.sound.handler = "soun";
  recipe.sound.trackId = 2;
  recipe.sound.mediaTimescale = 24000;
  recipe.sound.stts = {{3, 80000}};
  recipe.sound.sampleSizes = {50, 50, 100};
  return recipe;
}

// Children of an atom, by type, in order.
inline std::vector<std::string> ChildTypes(const Atom* parent) {
  std::vector<std::string> types;
  for (const Atom* child = parent != nullptr ? parent->FirstChild : nullptr; child != nullptr;
       child = child->Next) {
    types.push_back(FourCCText(child->Type));
  }
  return types;
}

inline std::vector<std::string> TopLevelTypes(const MovieFile& movie) {
  std::vector<std::string> types;
  for (const Atom* atom = movie.Tree.TopLevelAtoms; atom != nullptr; atom = atom->Next)
    types.push_back(FourCCText(atom->Type));
  return types;
}

inline uint32_t U32At(const Atom* atom, size_t offset) {
  const uint8_t* p = atom->Buffer->Data() + offset;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline uint64_t U64At(const Atom* atom, size_t offset) {
  return uint64_t{U32At(atom, offset)} << 32 | U32At(atom, offset + 4);
}

}  // namespace atomfixtest
