// Rewrites one track for the PSP: handler, headers, sample-table records,
// metadata atom and edit list.
#include <algorithm>
#include <cstring>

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
constexpr uint32_t kEditBoxBytes = 36;
constexpr uint64_t kSampleCountOffset = 16;
constexpr uint64_t kSampleSizesStart = 20;

void ResizeZeroed(Atom* atom, uint32_t sizeInBytes) {
  if (FAILED(atom->Buffer->Resize(sizeInBytes, true, false))) throw E_OUTOFMEMORY;
}

void RewriteHandler(MovieFile& movie, Atom* hdlr, uint32_t handlerType, const char* name) {
  ResizeZeroed(hdlr, kHandlerBytes);
  movie.SetAtomSize(hdlr, kHandlerBytes, 0);
  PutAtomFourCC(hdlr, 16, handlerType);
  std::memcpy(hdlr->Buffer->Data() + kHandlerNameOffset, name, std::strlen(name) + 1);
}

// The bytes of all samples of the track. A fixed sample size stands for a
// list of equal sizes (ISO/IEC 14496-12 8.7.3); listed sizes are summed only
// as far as the atom holds them.
uint32_t SumSampleSizes(const Atom* stsz) {
  const ByteReader bytes = AtomBytesOf(stsz);
  uint32_t fixedSize = 0;
  uint32_t count = 0;
  if (!bytes.ReadU32At(12, &fixedSize) || !bytes.ReadU32At(kSampleCountOffset, &count)) return 0;
  if (fixedSize != 0) return static_cast<uint32_t>(uint64_t{fixedSize} * count);
  uint32_t sum = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t size = 0;
    if (!bytes.ReadU32At(kSampleSizesStart + 4 * i, &size)) break;
    sum += size;
  }
  return sum;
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
  Atom* mdhd;
  Atom* stco;
  Atom* stsz;
  Atom* stsc;
  Atom* stts;
  Atom* ctts;  // may be null

  explicit TrackAtoms(const Atom* trak)
      : tkhd(FindInTrack(trak, MakeFourCC("tkhd"))),
        hdlr(FindInTrack(trak, MakeFourCC("hdlr"))),
        mdhd(FindInTrack(trak, MakeFourCC("mdhd"))),
        stco(FindInTrack(trak, MakeFourCC("stco"))),
        stsz(FindInTrack(trak, MakeFourCC("stsz"))),
        stsc(FindInTrack(trak, MakeFourCC("stsc"))),
        stts(FindInTrack(trak, MakeFourCC("stts"))),
        ctts(FindInTrack(trak, MakeFourCC("ctts"))) {}

  uint32_t SourceTimescale() const { return AtomU32At(mdhd, MediaHeaderLayout(mdhd).timescale); }
  uint32_t SampleCount() const { return AtomU32At(stsz, kSampleCountOffset); }
};

void RewriteVideoTrack(MovieFile& movie, const TrackAtoms& track) {
  const AtomfixOptions& options = movie.Options;
  RewriteHandler(movie, track.hdlr, kVideoHandler, "Video Media Handler");
  movie.VideoChunkOffsets = track.stco;
  movie.VideoSampleSizes = track.stsz;
  movie.VideoSampleToChunk = track.stsc;
  movie.VideoTimeToSample = track.stts;
  movie.VideoSamplesSize = SumSampleSizes(track.stsz);
  movie.VideoTrackId = movie.AudioTrackId == 0 ? 1 : 2;
  // Before the media header changes: the retiming needs the old timescale.
  const TimeScaling scaling =
      RetimeVideo(track.stts, track.ctts, track.SampleCount(), options, track.SourceTimescale());
  movie.VideoTimeMultiplier = scaling.multiplier;
  movie.VideoTimeDivisor = scaling.divisor;

  const uint64_t duration = ScaleTime(options.VideoDurationMs, options.timescale, 1000);
  RewriteTrackHeader(track.tkhd, movie.VideoTrackId, duration);
  const HeaderLayout layout = TrackHeaderLayout(track.tkhd);
  PutAtomU32(track.tkhd, layout.width, options.width << 16);
  PutAtomU32(track.tkhd, layout.height, options.height << 16);
  RewriteMediaHeader(track.mdhd, options.timescale, duration);
}

void RewriteSoundTrack(MovieFile& movie, const TrackAtoms& track) {
  const AtomfixOptions& options = movie.Options;
  RewriteHandler(movie, track.hdlr, kSoundHandler, "Sound Media Handler");
  movie.AudioChunkOffsets = track.stco;
  movie.AudioSampleSizes = track.stsz;
  movie.AudioSampleToChunk = track.stsc;
  movie.AudioTimeToSample = track.stts;
  movie.AudioSamplesSize = SumSampleSizes(track.stsz);
  movie.AudioTrackId = movie.VideoTrackId == 0 ? 1 : 2;
  const TimeScaling scaling = RetimeSound(track.stts, track.SampleCount(), options.sampling, track.SourceTimescale());
  movie.AudioTimeMultiplier = scaling.multiplier;
  movie.AudioTimeDivisor = scaling.divisor;

  RewriteTrackHeader(track.tkhd, movie.AudioTrackId, ScaleTime(options.AudioDurationMs, options.timescale, 1000));
  RewriteMediaHeader(track.mdhd, options.sampling, ScaleTime(options.AudioDurationMs, options.sampling, 1000));
}

}  // namespace

HRESULT MovieFile::RewriteTrack(Atom* trak) {
  if (trak == nullptr) return E_POINTER;
  const TrackAtoms track(trak);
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

  // One 36-byte atom in the output: the children the reader hung from an
  // 'edts' container are dropped, so the fix-up and the writer see a leaf.
  edts->FirstChild = nullptr;
  ResizeZeroed(edts, kEditBoxBytes);
  SetAtomSize(edts, kEditBoxBytes, kEditBox);
  PutAtomU32(edts, 8, 28);  // the 'elst' box
  PutAtomFourCC(edts, 12, MakeFourCC("elst"));
  PutAtomU32(edts, 20, 1);  // one entry
  PutAtomU32(edts, 24, static_cast<uint32_t>(segmentDuration));
  PutAtomU32(edts, 28, static_cast<uint32_t>(mediaTime));
  PutAtomU32(edts, 32, 0x00010000);  // rate 1.0
  return S_OK;
}
