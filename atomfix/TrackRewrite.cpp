// Rewrites one track for the PSP: handler, headers, sample-table records,
// metadata atom and edit list.
#include <algorithm>
#include <cstring>

#include "AtomRebuild.h"
#include "AtomView.h"
#include "FourCC.h"
#include "MediaHeaders.h"
#include "MemoryBuffer.h"
#include "MovieFile.h"
#include "PspTracks.h"
#include "TimingTables.h"

namespace {

constexpr uint32_t kVideoHandler = MakeFourCC("vide");
constexpr uint32_t kSoundHandler = MakeFourCC("soun");
// The name's terminator is followed by one more zero byte.
constexpr uint32_t kHandlerBytes = 53;
constexpr uint64_t kHandlerNameOffset = 32;

void RewriteHandler(MovieFile& movie, Atom* hdlr, uint32_t handlerType, const char* name) {
  RebuildAtom(movie, hdlr, 0, [&](ByteWriter& w) {
    w.WriteZeros(8);  // version, flags, pre-defined
    w.WriteFourCC(handlerType);
    w.WriteZeros(12);
    w.WriteBytes(name, std::strlen(name) + 1);
    // The name's terminator is followed by one more zero byte.
    w.WriteZeros(kHandlerBytes - kHandlerNameOffset - std::strlen(name) - 1);
  });
}

void RewriteTrackHeader(Atom* tkhd, uint32_t trackId, uint64_t duration) {
  const HeaderLayout layout = TrackHeaderLayout(tkhd);
  PutAtomU32(tkhd, layout.trackId, trackId);
  WriteDuration(tkhd, layout, duration);
}

void RewriteMediaHeader(Atom* mdhd, uint32_t timescale, uint64_t duration) {
  if (mdhd == nullptr) return;
  const HeaderLayout layout = MediaHeaderLayout(mdhd);
  PutAtomU32(mdhd, layout.timescale, timescale);
  WriteDuration(mdhd, layout, duration);
}

// The atoms of one track that the rewrite reads or changes.
struct TrackAtoms {
  Atom* tkhd;
  Atom* hdlr;
  const TrackTables& tables;

  TrackAtoms(const Atom* trak, const TrackTables& trackTables)
      : tkhd(FindInTrack(trak, MakeFourCC("tkhd"))), hdlr(FindInTrack(trak, MakeFourCC("hdlr"))), tables(trackTables) {}

  uint32_t SampleCount() const { return tables.sampleSizes.SampleCount(); }
  // The checks refused samples that would not fit a 32-bit 'mdat'.
  uint32_t SamplesSize() const { return static_cast<uint32_t>(tables.sampleSizes.TotalBytes()); }
};

void RewriteVideoTrack(MovieFile& movie, const TrackAtoms& track) {
  const AtomfixOptions& options = movie.Options;
  RewriteHandler(movie, track.hdlr, kVideoHandler, "Video Media Handler");
  movie.VideoChunkOffsets = track.tables.chunkOffsetsAtom;
  movie.VideoSampleSizes = track.tables.sampleSizesAtom;
  movie.VideoSampleToChunk = track.tables.sampleToChunkAtom;
  movie.VideoTimeToSample = track.tables.timeToSampleAtom;
  movie.VideoSamplesSize = track.SamplesSize();
  movie.VideoTrackId = movie.AudioTrackId == 0 ? 1 : 2;
  // Before the media header changes: the retiming needs the old timescale.
  const TimeScaling scaling =
      RetimeVideo(track.tables.timeToSampleAtom, track.tables.compositionAtom, track.SampleCount(), options,
                  track.tables.mediaTimescale);
  movie.VideoTimeMultiplier = scaling.multiplier;
  movie.VideoTimeDivisor = scaling.divisor;

  const uint64_t duration = ScaleTime(options.VideoDurationMs, options.timescale, 1000);
  RewriteTrackHeader(track.tkhd, movie.VideoTrackId, duration);
  const HeaderLayout layout = TrackHeaderLayout(track.tkhd);
  PutAtomU32(track.tkhd, layout.width, options.width << 16);
  PutAtomU32(track.tkhd, layout.height, options.height << 16);
  RewriteMediaHeader(track.tables.mdhd, options.timescale, duration);
}

void RewriteSoundTrack(MovieFile& movie, const TrackAtoms& track) {
  const AtomfixOptions& options = movie.Options;
  RewriteHandler(movie, track.hdlr, kSoundHandler, "Sound Media Handler");
  movie.AudioChunkOffsets = track.tables.chunkOffsetsAtom;
  movie.AudioSampleSizes = track.tables.sampleSizesAtom;
  movie.AudioSampleToChunk = track.tables.sampleToChunkAtom;
  movie.AudioTimeToSample = track.tables.timeToSampleAtom;
  movie.AudioSamplesSize = track.SamplesSize();
  movie.AudioTrackId = movie.VideoTrackId == 0 ? 1 : 2;
  const TimeScaling scaling =
      RetimeSound(track.tables.timeToSampleAtom, track.SampleCount(), options.sampling, track.tables.mediaTimescale);
  movie.AudioTimeMultiplier = scaling.multiplier;
  movie.AudioTimeDivisor = scaling.divisor;

  RewriteTrackHeader(track.tkhd, movie.AudioTrackId, ScaleTime(options.AudioDurationMs, options.timescale, 1000));
  RewriteMediaHeader(track.tables.mdhd, options.sampling, ScaleTime(options.AudioDurationMs, options.sampling, 1000));
}

}  // namespace

HRESULT MovieFile::RewriteTrack(Atom* trak) {
  if (trak == nullptr) return E_POINTER;
  // The checks opened the kept tracks' tables; any other track is opened here.
  const TrackTables opened = trak == VideoTables.trak   ? VideoTables
                             : trak == AudioTables.trak ? AudioTables
                                                        : OpenTrackTables(trak);
  const TrackAtoms track(trak, opened);
  if (track.hdlr == nullptr || track.tkhd == nullptr) return E_FAIL;
  const uint32_t handlerType = HandlerType(*track.hdlr);
  if (handlerType == kVideoHandler) {
    RewriteVideoTrack(*this, track);
  } else if (handlerType == kSoundHandler) {
    RewriteSoundTrack(*this, track);
  } else {
    return S_FALSE;
  }
  if (BuildTrackMetadataAtom(trak) == E_FAIL) return E_FAIL;
  if (BuildEditList(trak, handlerType == kVideoHandler) == E_FAIL) return E_FAIL;
  return S_OK;
}

HRESULT MovieFile::BuildEditList(Atom* trak, bool isVideo) {
  if (trak == nullptr) return E_POINTER;
  static constexpr uint32_t kEditBox = MakeFourCC("edts");
  Atom* edts = FindAtom(trak->FirstChild, kEditBox, false);
  if (edts == nullptr) {
    if (trak->FirstChild == nullptr) return E_FAIL;
    edts = NewAtom(kEditBox, 0);
    if (edts == nullptr) throw E_OUTOFMEMORY;
    LastAtom(trak->FirstChild)->Next = edts;
  }
  // The source's edit skips an encoder's priming samples or B-frame delay;
  // the new one skips the same stretch, moved to the new timescale, so the
  // picture and the sound start together as they did.
  const TimeScaling scaling = isVideo ? TimeScaling{VideoTimeMultiplier, VideoTimeDivisor}
                                      : TimeScaling{AudioTimeMultiplier, AudioTimeDivisor};
  const uint64_t mediaTime = ApplyScaling(FirstEditMediaTime(edts), scaling);
  // The edit lasts as long as the track, and at least until its last sample:
  // a player shows nothing past the end of the edit, so a shorter one would
  // drop samples the rewrite copied.
  const uint32_t mediaTimescale = isVideo ? Options.timescale : Options.sampling;
  const uint64_t mediaDuration = MediaDuration(FindInTrack(trak, MakeFourCC("stts")));
  const uint64_t shownDuration = mediaDuration > mediaTime ? mediaDuration - mediaTime : 0;
  const uint32_t durationMs = isVideo ? Options.VideoDurationMs : Options.AudioDurationMs;
  const uint64_t segmentDuration = std::max(ScaleTime(durationMs, Options.timescale, 1000),
                                            ScaleTime(shownDuration, Options.timescale, mediaTimescale));

  // One leaf atom in the output: the children the reader hung from an
  // 'edts' container are dropped, so the fix-up and the writer see a leaf.
  edts->FirstChild = nullptr;
  RebuildAtom(*this, edts, kEditBox, [&](ByteWriter& w) {
    w.BeginAtom(MakeFourCC("elst"));
    w.WriteU32(0);  // version 0, flags
    w.WriteU32(1);  // one entry
    w.WriteU32(static_cast<uint32_t>(segmentDuration));
    w.WriteU32(static_cast<uint32_t>(mediaTime));
    w.WriteU32(0x00010000);  // rate 1.0
    w.EndAtom();
  });
  return S_OK;
}
