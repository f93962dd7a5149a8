#include "RewriteChecks.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "AtomView.h"
#include "ChunkWalker.h"
#include "File.h"
#include "FourCC.h"
#include "MediaHeaders.h"
#include "MovieFile.h"
#include "PspTracks.h"
#include "ResultCodes.h"
#include "TimingTables.h"
#include "TrackTables.h"

namespace {

[[nodiscard]] HRESULT Refuse(HRESULT result, const std::string& line) {
  std::cout << line << std::endl;
  return result;
}

[[nodiscard]] HRESULT TooLarge(const char* option) {
  return Refuse(kAtomfixInvalidArguments, std::string("Invalid option: ") + option + " is too large");
}

// Where a chunk's samples lie in the source.
struct ChunkSpan {
  uint64_t offset;
  uint64_t size;
};

[[nodiscard]] HRESULT CheckOptions(const AtomfixOptions& options) {
  const struct {
    const char* name;
    uint32_t value;
  } required[] = {{"frmrate", options.frmrate},
                  {"frmscale", options.frmscale},
                  {"timescale", options.timescale},
                  {"sampling", options.sampling}};
  for (const auto& option : required) {
    if (option.value == 0) {
      return Refuse(kAtomfixInvalidArguments, std::string("Invalid option: ") + option.name + " must not be 0");
    }
  }
  // The frame delta and the profile's 16.16 frame rate are 32-bit fields;
  // a delta of 0 would stop the picture's clock.
  const uint64_t frameDelta = ScaleTime(options.timescale, options.frmscale, options.frmrate);
  if (frameDelta == 0 || (uint64_t{options.frmrate} << 16) / options.frmscale > UINT32_MAX) {
    return TooLarge("frmrate");
  }
  if (frameDelta > UINT32_MAX) return TooLarge("frmscale");
  return S_OK;
}

// Every value of the new timing must fit the field it goes to: the media's
// in its timescale (option mediaOption), the presentation's in the movie's.
[[nodiscard]] HRESULT CheckRetimed(const RetimedTrack& retimed, const TrackTables& tables, const std::string& kind,
                     const char* mediaOption, bool movieHeadersWide) {
  if (retimed.zeroDuration) {
    return Refuse(E_FAIL, "Unsupported source: " + kind + " samples would last 0 ticks at the timescale " +
                              std::to_string(retimed.mediaTimescale));
  }
  const bool mediaHeaderWide = MediaHeaderLayout(tables.mdhd).wideDuration;
  if (retimed.fieldTooLarge || (!mediaHeaderWide && retimed.mediaDuration > UINT32_MAX)) return TooLarge(mediaOption);
  bool movieFieldTooLarge = !movieHeadersWide && retimed.presentationDuration > UINT32_MAX;
  for (const EditEntry& edit : retimed.edits) movieFieldTooLarge |= edit.duration > UINT32_MAX;
  return movieFieldTooLarge ? TooLarge("timescale") : S_OK;
}

// The output holds every sample once, and its chunk offsets are 32 bits:
// samples of 4 GiB or more cannot be written, and chunks that share bytes
// would be copied twice (a crafted source could make a huge target so).
// chunks: the video track's videoChunks chunks, then the sound track's.
[[nodiscard]] HRESULT CheckSampleLayout(const MovieFile& movie, std::vector<ChunkSpan>& chunks, size_t videoChunks) {
  static constexpr uint64_t kMediaDataHeader = 8;
  const uint64_t samples = movie.VideoTables.sampleSizes.TotalBytes() + movie.AudioTables.sampleSizes.TotalBytes();
  if (samples + kMediaDataHeader > UINT32_MAX) return Refuse(E_FAIL, kOutputTooLarge);
  // Each track's chunks usually lie in file order already: the two runs
  // then merge in one pass.
  auto byOffset = [](const ChunkSpan& a, const ChunkSpan& b) { return a.offset < b.offset; };
  const auto soundStart = chunks.begin() + static_cast<std::ptrdiff_t>(videoChunks);
  if (!std::is_sorted(chunks.begin(), soundStart, byOffset)) std::sort(chunks.begin(), soundStart, byOffset);
  if (!std::is_sorted(soundStart, chunks.end(), byOffset)) std::sort(soundStart, chunks.end(), byOffset);
  std::inplace_merge(chunks.begin(), soundStart, chunks.end(), byOffset);
  uint64_t end = 0;
  for (const ChunkSpan& chunk : chunks) {
    if (chunk.size == 0) continue;
    if (chunk.offset < end) return Refuse(kAtomfixMalformedInput, "Invalid source: chunks of samples overlap");
    end = chunk.offset + chunk.size;
  }
  return S_OK;
}

// Every chunk must lie inside the source, and the chunks together must hold
// exactly the samples 'stsz' lists: the rewritten tables describe what is
// copied, so a sample that no chunk holds would be lost.
[[nodiscard]] HRESULT CheckChunks(const TrackTables& tables, uint64_t sourceSize, const std::string& kind,
                    std::vector<ChunkSpan>& chunks) {
  const std::string disagree = "Invalid source: the sample tables of the " + kind + " track disagree";
  if (!tables.chunkTablesOpen) return Refuse(kAtomfixMalformedInput, disagree);
  if (tables.sampleSizes.SampleCount() == 0) {
    // A fragmented file was refused as such before.
    return Refuse(E_FAIL, "Unsupported source: the " + kind + " track has no samples");
  }
  ChunkWalker walker;
  walker.Init(tables.chunkOffsets, tables.sampleSizes, tables.sampleToChunk);
  uint64_t samplesWalked = 0;
  ChunkInfo chunk;
  HRESULT step;
  while ((step = walker.NextChunk(&chunk)) == S_OK) {
    if (chunk.offsetInFile > sourceSize || chunk.sizeInBytes > sourceSize - chunk.offsetInFile) {
      return Refuse(kAtomfixMalformedInput, "Invalid source: a " + kind + " sample lies outside the source file");
    }
    samplesWalked += chunk.sampleCount;
    chunks.push_back({chunk.offsetInFile, chunk.sizeInBytes});
  }
  if (FAILED(step) || samplesWalked != walker.SampleCount()) return Refuse(kAtomfixMalformedInput, disagree);
  return S_OK;
}

// A time-to-sample table of one entry is rebuilt from the options; one of
// several entries keeps every sample's duration and so must describe
// exactly the samples there are.
[[nodiscard]] HRESULT CheckTiming(const TrackTables& tables, const std::string& kind) {
  const std::string disagree = "Invalid source: the timing tables of the " + kind + " track disagree";
  const TimeToSampleTable& stts = tables.timeToSample;
  if (!tables.timingTablesOpen || stts.Count() == 0) return Refuse(kAtomfixMalformedInput, disagree);
  if (stts.Count() > 1 && stts.TotalSamples() != tables.sampleSizes.SampleCount()) {
    return Refuse(kAtomfixMalformedInput, disagree);
  }
  return S_OK;
}

[[nodiscard]] HRESULT CheckTrack(Atom* trak, uint64_t sourceSize, const std::string& kind, TrackTables* opened,
                   std::vector<ChunkSpan>& chunks) {
  const TrackTables tables = OpenTrackTables(trak);
  const struct {
    const char* type;
    bool found;
  } needed[] = {{"tkhd", FindInTrack(trak, MakeFourCC("tkhd")) != nullptr},
                {"hdlr", FindInTrack(trak, MakeFourCC("hdlr")) != nullptr},
                {"mdhd", tables.mdhd != nullptr},
                {"stco", tables.chunkOffsetsAtom != nullptr},  // or 'co64'
                {"stsz", tables.sampleSizesAtom != nullptr},
                {"stsc", tables.sampleToChunkAtom != nullptr},
                {"stts", tables.timeToSampleAtom != nullptr}};
  for (const auto& atom : needed) {
    if (!atom.found) {
      return Refuse(kAtomfixMalformedInput, "Invalid source: the " + kind + " track has no '" + atom.type + "'");
    }
  }
  if (tables.mediaTimescale == 0) {
    return Refuse(kAtomfixInvalidArguments, "Invalid source: the timescale of the " + kind + " track is 0");
  }
  RETURN_IF_FAILED(CheckChunks(tables, sourceSize, kind, chunks));
  RETURN_IF_FAILED(CheckTiming(tables, kind));
  *opened = tables;
  return S_OK;
}

[[nodiscard]] HRESULT CheckMovie(Atom* topLevel, Atom* moov, const PspTracks& tracks) {
  if (moov == nullptr || (tracks.Video == nullptr && tracks.Sound == nullptr)) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: no 'moov' with a video or a sound track");
  }
  // ISO/IEC 14496-12 allows one 'moov'. These checks look at the first, and
  // the tracks of a second one would be rewritten and copied unchecked.
  if (MovieFile::FindAtom(moov->Next, MakeFourCC("moov"), false) != nullptr) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: more than one 'moov'");
  }
  const Atom* mvhd = MovieFile::FindAtom(moov->FirstChild, MakeFourCC("mvhd"), false);
  if (mvhd == nullptr) return Refuse(kAtomfixMalformedInput, "Invalid source: 'moov' has no 'mvhd'");
  if (AtomU32At(mvhd, MovieHeaderLayout(mvhd).timescale) == 0) {
    return Refuse(kAtomfixInvalidArguments, "Invalid source: the movie timescale is 0");
  }
  const char* missing = tracks.Video == nullptr ? "video" : tracks.Sound == nullptr ? "sound" : nullptr;
  if (missing != nullptr) {
    return Refuse(E_FAIL, std::string("Unsupported source: no ") + missing +
                              " track (the PSP layout needs a video and a sound track)");
  }
  // Movie fragments carry their own sample tables, which the rewrite does not read.
  if (MovieFile::FindAtom(moov->FirstChild, MakeFourCC("mvex"), false) != nullptr ||
      MovieFile::FindAtom(topLevel, MakeFourCC("moof"), false) != nullptr) {
    return Refuse(E_FAIL, "Unsupported source: fragmented file, 'moov' does not describe its samples");
  }
  if (MovieFile::FindAtom(topLevel, MakeFourCC("mdat"), false) == nullptr) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: no 'mdat'");
  }
  return S_OK;
}

// The reader takes an atom shorter than its 8-byte header with its declared
// size but goes on behind what it consumed (the header, or the atom's start
// plus its size), while the writer writes only Size bytes: such an atom
// cannot be written back as it was read, and the target would not read.
bool HasAtomShorterThanHeader(const Atom* first) {
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->Size < 8 || HasAtomShorterThanHeader(atom->FirstChild)) return true;
  }
  return false;
}

}  // namespace

HRESULT CheckRewriteSource(MovieFile& movie) {
  RETURN_IF_FAILED(CheckOptions(movie.Options));
  Atom* moov = MovieFile::FindAtom(movie.TopLevelAtoms, MakeFourCC("moov"), false);
  const PspTracks tracks = FindPspTracks(moov);
  RETURN_IF_FAILED(CheckMovie(movie.TopLevelAtoms, moov, tracks));
  if (HasAtomShorterThanHeader(movie.TopLevelAtoms)) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: an atom is shorter than its 8-byte header");
  }

  File source;
  uint64_t sourceSize = 0;
  HRESULT opened = source.Open(movie.SourcePath.GetText(), OPEN_EXISTING, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (SUCCEEDED(opened)) opened = source.GetSize(&sourceSize);
  if (FAILED(opened)) return Refuse(opened, "Can't read the source file");

  std::vector<ChunkSpan> chunks;
  RETURN_IF_FAILED(CheckTrack(tracks.Video, sourceSize, "video", &movie.VideoTables, chunks));
  const size_t videoChunks = chunks.size();
  RETURN_IF_FAILED(CheckTrack(tracks.Sound, sourceSize, "sound", &movie.AudioTables, chunks));
  RETURN_IF_FAILED(CheckSampleLayout(movie, chunks, videoChunks));

  const Atom* mvhd = MovieFile::FindAtom(moov->FirstChild, MakeFourCC("mvhd"), false);
  const HeaderLayout movieLayout = MovieHeaderLayout(mvhd);
  const uint32_t movieTimescale = AtomU32At(mvhd, movieLayout.timescale);
  movie.VideoRetimed = RetimeVideo(movie.VideoTables, movie.Options, movieTimescale);
  movie.AudioRetimed = RetimeSound(movie.AudioTables, movie.Options, movieTimescale);
  // The presentation's duration goes to 'tkhd' and, for the longer track, 'mvhd'.
  auto headersWide = [&](const Atom* trak) {
    return movieLayout.wideDuration && TrackHeaderLayout(FindInTrack(trak, MakeFourCC("tkhd"))).wideDuration;
  };
  RETURN_IF_FAILED(CheckRetimed(movie.VideoRetimed, movie.VideoTables, "video", "timescale", headersWide(tracks.Video)));
  return CheckRetimed(movie.AudioRetimed, movie.AudioTables, "sound", "sampling", headersWide(tracks.Sound));
}
