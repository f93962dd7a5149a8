#include "atomfix/rewrite/RewritePlan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tree/AtomView.h"
#include "atomfix/tables/HeaderChecks.h"
#include "atomfix/tables/PspTracks.h"
#include "atomfix/tables/StreamProperties.h"
#include "atomfix/rewrite/TimingTables.h"
#include "atomfix/tables/TrackTables.h"
#include "common/FourCC.h"
#include "common/ResultCodes.h"

namespace {

[[nodiscard]] Refusal TooLarge(const char* option) {
  return Refuse(kAtomfixInvalidArguments, std::string("Invalid option: ") + option + " is too large");
}

[[nodiscard]] Refusal CheckOptions(const AtomfixOptions& options) {
  const struct {
    const char* name;
    uint32_t value;
  } required[] = {{"frmrate", options.frmrate},
                  {"frmscale", options.frmscale},
                  {"timescale", options.timescale},
                  {"sampling", options.sampling}};
  for (const auto& option : required) {
    if (option.value == 0) {
      return Refuse(kAtomfixInvalidArguments,
                    std::string("Invalid option: ") + option.name + " must not be 0");
    }
  }
  // The frame delta and the profile's 16.16 frame rate are 32-bit fields;
  // a delta of 0 would stop the picture's clock.
  const uint64_t frameDelta = OptionsFrameDelta(options);
  if (frameDelta == 0 || (uint64_t{options.frmrate} << 16) / options.frmscale > UINT32_MAX) {
    return TooLarge("frmrate");
  }
  if (frameDelta > UINT32_MAX) return TooLarge("frmscale");
  return {};
}

// Every value of the new timing must fit the field it goes to: the media's
// in its timescale (option mediaOption), the presentation's in the movie's.
[[nodiscard]] Refusal CheckRetimed(const RetimedTrack& retimed, const TrackTables& tables,
                                   const std::string& kind, const char* mediaOption, bool movieHeadersWide) {
  if (retimed.zeroDuration) {
    return Refuse(E_FAIL, "Unsupported source: " + kind + " samples would last 0 ticks at the timescale " +
                              std::to_string(retimed.mediaTimescale));
  }
  if (retimed.fieldTooLarge || (!tables.wideMediaDuration && retimed.mediaDuration > UINT32_MAX)) {
    return TooLarge(mediaOption);
  }
  bool movieFieldTooLarge = !movieHeadersWide && retimed.presentationDuration > UINT32_MAX;
  for (const EditEntry& edit : retimed.edits) movieFieldTooLarge |= edit.duration > UINT32_MAX;
  return movieFieldTooLarge ? TooLarge("timescale") : Refusal{};
}

// Walks one track's chunks, checking that every chunk lies inside the source
// and that the chunks together hold exactly the samples 'stsz' lists: the
// rewritten tables describe what is copied, so a sample that no chunk holds
// would be lost. The first fault found is kept in 'refusal' and ends the walk.
class TrackChunkCheck {
 public:
  TrackChunkCheck(const TrackTables& tables, uint64_t sourceSize, const std::string& kind)
      : sourceSize_(sourceSize), kind_(kind) {
    if (!tables.chunkTablesOpen) {
      Fail(kAtomfixMalformedInput, Disagree());
    } else if (tables.sampleSizes.SampleCount() == 0) {
      // A fragmented file was refused as such before.
      Fail(E_FAIL, "Unsupported source: the " + kind + " track has no samples");
    } else {
      walker_ = WalkChunks(tables);
      Advance();
    }
  }

  // A chunk waits in Head() while the walk goes on.
  bool Walking() const { return walking_; }
  const ChunkInfo& Head() const { return head_; }
  // The chunks seen so far lie in file order (offsets never go down).
  bool InFileOrder() const { return inFileOrder_; }
  const Refusal& Fault() const { return refusal_; }

  // Takes the head and fetches the next chunk.
  void Advance() {
    const bool hadHead = walking_;
    const uint64_t previousOffset = head_.offsetInFile;
    // The walker fills head_ only when it yields a chunk.
    const HRESULT step = walker_.NextChunk(&head_);
    if (step == S_FALSE) {
      walking_ = false;
      if (walker_.SamplesWalked() != walker_.SampleCount()) Fail(kAtomfixMalformedInput, Disagree());
      return;
    }
    if (FAILED(step)) return Fail(kAtomfixMalformedInput, Disagree());
    if (head_.offsetInFile > sourceSize_ || head_.sizeInBytes > sourceSize_ - head_.offsetInFile) {
      return Fail(kAtomfixMalformedInput,
                  "Invalid source: a " + kind_ + " sample lies outside the source file");
    }
    if (hadHead && head_.offsetInFile < previousOffset) inFileOrder_ = false;
    walking_ = true;
  }

 private:
  std::string Disagree() const {
    return "Invalid source: the sample tables of the " + kind_ + " track disagree";
  }
  void Fail(HRESULT result, std::string line) {
    walking_ = false;
    refusal_ = {result, std::move(line)};
  }

  uint64_t sourceSize_;
  std::string kind_;
  ChunkWalker walker_;
  ChunkInfo head_;
  bool walking_ = false;
  bool inFileOrder_ = true;
  Refusal refusal_;
};

// Chunks that share bytes would be copied twice (a crafted source could make
// a huge target so). Zero-size chunks share no bytes. In file order, each
// chunk must start at or behind the end of the one before it.
class OverlapCheck {
 public:
  void Add(uint64_t offset, uint64_t size) {
    if (size == 0) return;
    overlap_ |= offset < end_;
    end_ = offset + size;
  }
  bool Overlap() const { return overlap_; }

 private:
  uint64_t end_ = 0;
  bool overlap_ = false;
};

// Where a chunk's samples lie in the source.
struct ChunkSpan {
  uint64_t offset;
  uint64_t size;
};

// For tracks whose chunks do not lie in file order: every chunk of both
// tracks, sorted. The walks have passed their checks, so they cannot fail here.
bool ChunksOverlapSorted(const TrackTables& video, const TrackTables& sound) {
  std::vector<ChunkSpan> chunks;
  chunks.reserve(uint64_t{video.chunkOffsets.Count()} + sound.chunkOffsets.Count());
  for (const TrackTables* tables : {&video, &sound}) {
    ForEachChunk(*tables, [&](const ChunkInfo& chunk) {
      chunks.push_back({chunk.offsetInFile, chunk.sizeInBytes});
    });
  }
  std::sort(chunks.begin(), chunks.end(),
            [](const ChunkSpan& a, const ChunkSpan& b) { return a.offset < b.offset; });
  OverlapCheck check;
  for (const ChunkSpan& chunk : chunks) check.Add(chunk.offset, chunk.size);
  return check.Overlap();
}

// Walks the two tracks' chunks together in one pass, merged by offset, so
// the overlap check needs no list of chunks while each track's chunks lie
// in file order (the usual layout). Without sound tables only the video is
// walked. *merged is false when the merge could not judge overlap.
void WalkChunks(TrackChunkCheck& video, TrackChunkCheck* sound, bool* overlap, bool* merged) {
  OverlapCheck check;
  *merged = sound != nullptr;
  for (;;) {
    const bool soundWalking = sound != nullptr && sound->Walking();
    if (!video.Walking() && !soundWalking) break;
    TrackChunkCheck& next =
        !soundWalking || (video.Walking() && video.Head().offsetInFile <= sound->Head().offsetInFile)
            ? video
            : *sound;
    check.Add(next.Head().offsetInFile, next.Head().sizeInBytes);
    next.Advance();
  }
  *merged = *merged && video.InFileOrder() && sound->InFileOrder();
  *overlap = check.Overlap();
}

// A time-to-sample table of one entry is rebuilt from the options; one of
// several entries keeps every sample's duration and so must describe
// exactly the samples there are.
[[nodiscard]] Refusal CheckTiming(const TrackTables& tables, const std::string& kind) {
  const std::string disagree = "Invalid source: the timing tables of the " + kind + " track disagree";
  const TimeToSampleTable& stts = tables.timeToSample;
  if (!tables.timingTablesOpen || stts.Count() == 0) return Refuse(kAtomfixMalformedInput, disagree);
  if (!IsConstantRate(tables) && stts.TotalSamples() != tables.sampleSizes.SampleCount()) {
    return Refuse(kAtomfixMalformedInput, disagree);
  }
  return {};
}

// The checks of a track that need no walk through its chunks: its headers
// and sample descriptions are sound, every table is there and the media has
// a timescale.
Refusal CheckTrackAtoms(Atom* trak, const TrackTables& tables, const std::string& kind) {
  std::string problem = TrackHeaderProblem(trak, kind);
  if (!problem.empty()) return {kAtomfixMalformedInput, std::move(problem)};
  const struct {
    const char* type;
    bool found;
  } needed[] = {{"stco", tables.chunkOffsetsAtom != nullptr},  // or 'co64'
                {"stsz", tables.sampleSizesAtom != nullptr},
                {"stsc", tables.sampleToChunkAtom != nullptr},
                {"stts", tables.timeToSampleAtom != nullptr}};
  for (const auto& atom : needed) {
    if (!atom.found)
      return {kAtomfixMalformedInput, "Invalid source: the " + kind + " track has no '" + atom.type + "'"};
  }
  if (tables.mediaTimescale == 0) {
    return {kAtomfixInvalidArguments, "Invalid source: the timescale of the " + kind + " track is 0"};
  }
  return {};
}

// Each track is judged in turn (its tables, its chunks, its timing), then
// both together: their samples fit the output's 32-bit chunk offsets, and
// no two chunks share bytes. Both tracks' chunks are walked in one pass; a
// refusal found there is given in that order all the same.
[[nodiscard]] Refusal CheckTracks(const PspTracks& tracks, uint64_t sourceSize, RewritePlan* plan) {
  const TrackTables video = OpenTrackTables(tracks.video);
  RETURN_IF_REFUSED((CheckTrackAtoms(tracks.video, video, "video")));
  const TrackTables sound = OpenTrackTables(tracks.sound);
  const Refusal soundAtoms = CheckTrackAtoms(tracks.sound, sound, "sound");

  TrackChunkCheck videoChunks(video, sourceSize, "video");
  std::optional<TrackChunkCheck> soundChunks;
  if (!soundAtoms.Refused()) soundChunks.emplace(sound, sourceSize, "sound");
  bool overlap = false;
  bool merged = false;
  WalkChunks(videoChunks, soundChunks ? &*soundChunks : nullptr, &overlap, &merged);

  RETURN_IF_REFUSED((videoChunks.Fault()));
  RETURN_IF_REFUSED(CheckTiming(video, "video"));
  plan->video.tables = video;
  RETURN_IF_REFUSED((soundAtoms));
  RETURN_IF_REFUSED((soundChunks->Fault()));
  RETURN_IF_REFUSED(CheckTiming(sound, "sound"));
  plan->sound.tables = sound;

  // The output holds every sample once, and its chunk offsets are 32 bits.
  static constexpr uint64_t kMediaDataHeader = 8;
  // Summed in the plan's tables, which keep the sums for the stages after.
  const uint64_t samples =
      plan->video.tables.sampleSizes.TotalBytes() + plan->sound.tables.sampleSizes.TotalBytes();
  if (samples + kMediaDataHeader > UINT32_MAX) return Refuse(E_FAIL, kOutputTooLarge);
  if (!merged) overlap = ChunksOverlapSorted(video, sound);
  if (overlap) return Refuse(kAtomfixMalformedInput, "Invalid source: chunks of samples overlap");
  return {};
}

[[nodiscard]] Refusal CheckMovie(Atom* topLevel, Atom* moov, const PspTracks& tracks) {
  if (moov == nullptr || (tracks.video == nullptr && tracks.sound == nullptr)) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: no 'moov' with a video or a sound track");
  }
  // ISO/IEC 14496-12 allows one 'moov'. These checks look at the first, and
  // the tracks of a second one would be rewritten and copied unchecked.
  if (AtomTree::FindAtom(moov->Next, MakeFourCC("moov"), false) != nullptr) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: more than one 'moov'");
  }
  const Atom* mvhd = AtomTree::FindAtom(moov->FirstChild, MakeFourCC("mvhd"), false);
  const std::string headerProblem = MovieHeaderProblem(mvhd);
  if (!headerProblem.empty()) return Refuse(kAtomfixMalformedInput, headerProblem);
  MovieHeaderBox header;
  (void)ParseHeaderBox(mvhd, &header);  // sound, as just checked
  if (header.times.timescale == 0) {
    return Refuse(kAtomfixInvalidArguments, "Invalid source: the movie timescale is 0");
  }
  const char* missing = tracks.video == nullptr ? "video" : tracks.sound == nullptr ? "sound" : nullptr;
  if (missing != nullptr) {
    return Refuse(E_FAIL, std::string("Unsupported source: no ") + missing +
                              " track (the PSP layout needs a video and a sound track)");
  }
  // Movie fragments carry their own sample tables, which the rewrite does
  // not read. An 'mvex' alone only says fragments may follow (a phone's
  // recording keeps it once the movie is complete): the file is fragmented
  // when fragments are there, or when 'moov' leaves every sample to them.
  const bool fragmentsExpected = AtomTree::FindAtom(moov->FirstChild, MakeFourCC("mvex"), false) != nullptr;
  if (AtomTree::FindAtom(topLevel, MakeFourCC("moof"), false) != nullptr ||
      (fragmentsExpected && !HasSamples(tracks.video) && !HasSamples(tracks.sound))) {
    return Refuse(E_FAIL, "Unsupported source: fragmented file, 'moov' does not describe its samples");
  }
  if (AtomTree::FindAtom(topLevel, MakeFourCC("mdat"), false) == nullptr) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: no 'mdat'");
  }
  return {};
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

// The kept track's headers, as the checks found them sound.
void PlanTrackHeaders(TrackPlan& track) {
  Atom* trak = track.tables.trak;
  track.tkhd = FindInTrack(trak, TrackHeaderBox::kType);
  track.hdlr = FindInMedia(trak, HandlerBox::kType);
  // The checks found both headers sound.
  (void)ParseHeaderBox(track.tkhd, &track.trackHeader);
  (void)ParseHeaderBox(track.tables.mdhd, &track.mediaHeader);
  track.oldTrackId = track.trackHeader.trackId;
}

// The kept track that comes first among the children of moov gets ID 1.
void NumberTracks(const Atom* moov, RewritePlan* plan) {
  for (const Atom* child = moov->FirstChild; child != nullptr; child = child->Next) {
    if (child == plan->video.trak() || child == plan->sound.trak()) {
      const bool videoFirst = child == plan->video.trak();
      plan->video.newTrackId = videoFirst ? 1 : 2;
      plan->sound.newTrackId = videoFirst ? 2 : 1;
      return;
    }
  }
}

}  // namespace

uint64_t RewritePlan::PresentationDuration() const {
  return std::max(video.retimed.presentationDuration, sound.retimed.presentationDuration);
}

Refusal PlanRewrite(const AtomTree& tree, const AtomfixOptions& options, const OptionsGiven& given,
                    uint64_t sourceBytes, RewritePlan* plan) {
  *plan = RewritePlan();
  plan->options = options;
  RETURN_IF_REFUSED(CheckOptions(options));
  Atom* moov = AtomTree::FindAtom(tree.TopLevelAtoms, MakeFourCC("moov"), false);
  const PspTracks tracks = FindPspTracks(moov);
  RETURN_IF_REFUSED(CheckMovie(tree.TopLevelAtoms, moov, tracks));
  if (HasAtomShorterThanHeader(tree.TopLevelAtoms)) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: an atom is shorter than its 8-byte header");
  }
  RETURN_IF_REFUSED(CheckTracks(tracks, sourceBytes, plan));
  // Pictures of no duration are shown for no time at all (a player shows
  // the first and stops), and their composition offsets have no time line
  // to lie on: there is no timing to keep, nor one to make up.
  if (EverySampleLastsZero(plan->video.tables)) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: every video sample lasts 0 ticks");
  }

  plan->moov = moov;
  plan->mvhd = AtomTree::FindAtom(moov->FirstChild, MovieHeaderBox::kType, false);
  (void)ParseHeaderBox(plan->mvhd, &plan->movieHeader);  // sound, as the checks found it
  const MovieHeaderBox& mvhd = plan->movieHeader;
  PlanTrackHeaders(plan->video);
  PlanTrackHeaders(plan->sound);
  NumberTracks(moov, plan);
  plan->videoStream = ReadVideoStream(plan->video.tables);
  plan->soundStream = ReadSoundStream(plan->sound.tables);
  plan->options = SettingsFromSource(options, given, plan->videoStream, plan->soundStream);
  plan->videoProfile = ProfileOf(options, given, plan->videoStream);
  const VideoTiming timing = given.FrameRate() ? VideoTiming::kOptionsRate : VideoTiming::kSourceTimes;
  plan->video.retimed = RetimeVideo(plan->video.tables, plan->options, mvhd.times.timescale, timing);
  plan->sound.retimed = RetimeSound(plan->sound.tables, plan->options, mvhd.times.timescale);
  // The presentation's duration goes to 'tkhd' and, for the longer track, 'mvhd'.
  const bool movieWide = mvhd.WideDuration();
  RETURN_IF_REFUSED(CheckRetimed(plan->video.retimed, plan->video.tables, "video", "timescale",
                                 movieWide && plan->video.trackHeader.WideDuration()));
  return CheckRetimed(plan->sound.retimed, plan->sound.tables, "sound", "sampling",
                      movieWide && plan->sound.trackHeader.WideDuration());
}
