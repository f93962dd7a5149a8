// Rewrites one track for the PSP: handler, headers, sample-table records,
// metadata atom and edit list.
#include <algorithm>
#include <cstring>

#include "atomfix/AtomRebuild.h"
#include "atomfix/AtomView.h"
#include "atomfix/MediaHeaders.h"
#include "atomfix/MovieFile.h"
#include "atomfix/PspTracks.h"
#include "atomfix/TimingTables.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"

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

void RewriteVideoTrack(MovieFile& movie, const TrackAtoms& track, const RetimedTrack& retimed) {
  const AtomfixOptions& options = movie.Options;
  RewriteHandler(movie, track.hdlr, kVideoHandler, "Video Media Handler");
  movie.VideoChunkOffsets = track.tables.chunkOffsetsAtom;
  movie.VideoSampleSizes = track.tables.sampleSizesAtom;
  movie.VideoSampleToChunk = track.tables.sampleToChunkAtom;
  movie.VideoTimeToSample = track.tables.timeToSampleAtom;
  movie.VideoSamplesSize = track.SamplesSize();
  movie.VideoTrackId = movie.AudioTrackId == 0 ? 1 : 2;
  WriteTimingTables(movie, track.tables, retimed);

  RewriteTrackHeader(track.tkhd, movie.VideoTrackId, retimed.presentationDuration);
  const HeaderLayout layout = TrackHeaderLayout(track.tkhd);
  PutAtomU32(track.tkhd, layout.width, options.width << 16);
  PutAtomU32(track.tkhd, layout.height, options.height << 16);
  RewriteMediaHeader(track.tables.mdhd, options.timescale, retimed.mediaDuration);
}

void RewriteSoundTrack(MovieFile& movie, const TrackAtoms& track, const RetimedTrack& retimed) {
  const AtomfixOptions& options = movie.Options;
  RewriteHandler(movie, track.hdlr, kSoundHandler, "Sound Media Handler");
  movie.AudioChunkOffsets = track.tables.chunkOffsetsAtom;
  movie.AudioSampleSizes = track.tables.sampleSizesAtom;
  movie.AudioSampleToChunk = track.tables.sampleToChunkAtom;
  movie.AudioTimeToSample = track.tables.timeToSampleAtom;
  movie.AudioSamplesSize = track.SamplesSize();
  movie.AudioTrackId = movie.VideoTrackId == 0 ? 1 : 2;
  WriteTimingTables(movie, track.tables, retimed);

  RewriteTrackHeader(track.tkhd, movie.AudioTrackId, retimed.presentationDuration);
  RewriteMediaHeader(track.tables.mdhd, options.sampling, retimed.mediaDuration);
}

uint32_t SourceMovieTimescale(const MovieFile& movie) {
  const Atom* moov = MovieFile::FindAtom(movie.TopLevelAtoms, MakeFourCC("moov"), false);
  const Atom* mvhd = moov != nullptr ? MovieFile::FindAtom(moov->FirstChild, MakeFourCC("mvhd"), false) : nullptr;
  return AtomU32At(mvhd, MovieHeaderLayout(mvhd).timescale);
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
  // The checks worked out the kept tracks' timing before the movie header
  // took its duration from it.
  const bool checked = trak == VideoTables.trak || trak == AudioTables.trak;
  if (handlerType == kVideoHandler) {
    if (!checked) VideoRetimed = RetimeVideo(opened, Options, SourceMovieTimescale(*this));
    RewriteVideoTrack(*this, track, VideoRetimed);
  } else if (handlerType == kSoundHandler) {
    if (!checked) AudioRetimed = RetimeSound(opened, Options, SourceMovieTimescale(*this));
    RewriteSoundTrack(*this, track, AudioRetimed);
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
  const RetimedTrack& retimed = isVideo ? VideoRetimed : AudioRetimed;
  // One leaf atom in the output: the children the reader hung from an
  // 'edts' container are dropped, so the fix-up and the writer see a leaf.
  edts->FirstChild = nullptr;
  RebuildAtom(*this, edts, kEditBox, [&](ByteWriter& w) {
    w.BeginAtom(MakeFourCC("elst"));
    w.WriteU32(0);  // version 0, flags
    w.WriteU32(static_cast<uint32_t>(retimed.edits.size()));
    // The checks refused values that do not fit 32 bits.
    for (const EditEntry& edit : retimed.edits) {
      w.WriteU32(static_cast<uint32_t>(edit.duration));
      w.WriteU32(static_cast<uint32_t>(edit.mediaTime));
      w.WriteU32(0x00010000);  // rate 1.0
    }
    w.EndAtom();
  });
  return S_OK;
}
