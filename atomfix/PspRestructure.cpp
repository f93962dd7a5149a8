// Turns the tree read from the source into the tree of the PSP layout:
// file type, profile, movie header, tracks and the size of 'mdat'.
#include <algorithm>
#include <iostream>

#include "atomfix/AtomRebuild.h"
#include "atomfix/AtomView.h"
#include "atomfix/MediaHeaders.h"
#include "atomfix/MovieFile.h"
#include "atomfix/PspTracks.h"
#include "atomfix/RewriteChecks.h"
#include "atomfix/TrackReferences.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"

namespace {

constexpr uint32_t kFileType = MakeFourCC("ftyp");
constexpr uint32_t kMovie = MakeFourCC("moov");
constexpr uint32_t kMediaData = MakeFourCC("mdat");
constexpr uint32_t kUuid = MakeFourCC("uuid");
constexpr uint32_t kProfTag = MakeFourCC("PROF");
constexpr uint32_t kPspNextTrackId = 3;

void RewriteFileType(MovieFile& movie, Atom* ftyp) {
  RebuildAtom(movie, ftyp, kFileType, [](ByteWriter& w) {
    w.WriteFourCC(MakeFourCC("MSNV"));  // major brand
    w.WriteU32(0);                      // minor version
    w.WriteFourCC(MakeFourCC("MSNV"));  // compatible brands
    w.WriteFourCC(MakeFourCC("isom"));
    w.WriteFourCC(MakeFourCC("mp42"));
  });
}

// The existing top-level PROF atom, or a new one right after ftyp.
Atom* FindOrInsertProfile(MovieFile& movie, Atom* ftyp) {
  Atom* prof = MovieFile::FindUuidAtom(movie.TopLevelAtoms, kProfTag);
  if (prof != nullptr) return prof;
  prof = movie.NewAtom(kUuid, 12);
  if (prof == nullptr) throw E_OUTOFMEMORY;
  FourCCToBytes(kProfTag, prof->Buffer->Data() + 8);
  prof->Next = ftyp->Next;
  ftyp->Next = prof;
  return prof;
}

// Sizes the first 'mdat' for the samples the writer will copy into it and
// drops every later one: their samples are copied into the first as well.
void SizeMediaData(MovieFile& movie) {
  Atom* mdat = MovieFile::FindAtom(movie.TopLevelAtoms, kMediaData, false);
  if (mdat == nullptr) return;
  for (Atom* atom = mdat; atom->Next != nullptr;) {
    if (atom->Next->Type == kMediaData) {
      atom->Next = atom->Next->Next;
    } else {
      atom = atom->Next;
    }
  }
  const uint32_t size = movie.VideoSamplesSize + movie.AudioSamplesSize + 8;
  (void)movie.SetAtomSize(mdat, size, 0);  // fails only for no atom
  std::cout << std::dec << "VideoSamplesSize: " << movie.VideoSamplesSize << std::endl;
  std::cout << "AudioSamplesSize: " << movie.AudioSamplesSize << std::endl;
  std::cout << "       mdat size: " << size << std::endl;
}

uint32_t TrackIdOf(const Atom* trak) {
  const Atom* tkhd = trak != nullptr ? MovieFile::FindAtom(trak->FirstChild, MakeFourCC("tkhd"), false) : nullptr;
  return AtomU32At(tkhd, TrackHeaderLayout(tkhd).trackId);
}

}  // namespace

HRESULT MovieFile::PrepareForPsp() {
  RETURN_IF_FAILED(CheckRewriteSource(*this));
  RETURN_IF_FAILED(ComputeDurations());

  std::cout << "------------<org>" << std::endl;
  RETURN_IF_FAILED(ListAtomSizes(TopLevelAtoms));
  std::cout << "------------</org>" << std::endl;

  // The PSP needs its brands, so a source without a file type gets one in
  // front (the samples move, and their new offsets count it).
  Atom* ftyp = FindAtom(TopLevelAtoms, kFileType, false);
  if (ftyp == nullptr) {
    ftyp = NewAtom(kFileType, 0);
    if (ftyp == nullptr) throw E_OUTOFMEMORY;
    ftyp->Next = TopLevelAtoms;
    TopLevelAtoms = ftyp;
  }
  for (Atom* atom = TopLevelAtoms; atom != nullptr; atom = atom->Next) {
    if (atom->Type == kFileType) RewriteFileType(*this, atom);
    if (atom->Type == kMovie) RETURN_IF_FAILED(RewriteMovie(atom));
  }
  const HRESULT result = BuildProfileAtom(FindOrInsertProfile(*this, ftyp));
  SizeMediaData(*this);

  RETURN_IF_FAILED(ListAtomSizes(TopLevelAtoms));
  std::cout << "----------<dump>" << std::endl;
  DumpAtoms(TopLevelAtoms, 0);
  std::cout << "----------</dump>" << std::endl;
  return result;
}

HRESULT MovieFile::ComputeDurations() {
  Atom* moov = FindAtom(TopLevelAtoms, kMovie, false);
  const Atom* mvhd = moov != nullptr ? FindAtom(moov->FirstChild, MakeFourCC("mvhd"), false) : nullptr;
  if (mvhd == nullptr) return E_FAIL;
  const HeaderLayout movieLayout = MovieHeaderLayout(mvhd);
  const uint32_t timescale = AtomU32At(mvhd, movieLayout.timescale);
  const PspTracks tracks = FindPspTracks(moov);
  if (tracks.Video == nullptr || tracks.Sound == nullptr || timescale == 0) return E_FAIL;
  const Atom* videoHeader = FindAtom(tracks.Video->FirstChild, MakeFourCC("tkhd"), false);
  const Atom* soundHeader = FindAtom(tracks.Sound->FirstChild, MakeFourCC("tkhd"), false);
  if (videoHeader == nullptr || soundHeader == nullptr) return E_FAIL;

  auto toMs = [timescale](uint64_t duration) { return static_cast<uint32_t>(ScaleTime(duration, 1000, timescale)); };
  Options.MovieDurationMs = toMs(ReadDuration(mvhd, movieLayout));
  Options.VideoDurationMs = toMs(ReadDuration(videoHeader, TrackHeaderLayout(videoHeader)));
  Options.AudioDurationMs = toMs(ReadDuration(soundHeader, TrackHeaderLayout(soundHeader)));
  return S_OK;
}

HRESULT MovieFile::RewriteMovie(Atom* moov) {
  // Only the video and the sound track that the PSP verdict picks get their
  // samples copied. Any other track (a second one of a kind, a kind the PSP
  // does not know, one without a handler) would point at bytes that are not
  // its samples, so it goes.
  const PspTracks kept = FindPspTracks(moov);
  // Their IDs change; references to them follow, references to removed
  // tracks (chapters, time codes, hints) go.
  const uint32_t oldVideoId = TrackIdOf(kept.Video);
  const uint32_t oldSoundId = TrackIdOf(kept.Sound);
  Atom* previous = nullptr;
  for (Atom* atom = moov->FirstChild; atom != nullptr;) {
    Atom* next = atom->Next;
    bool unlink = atom->Type == MakeFourCC("iods") || atom->Type == MakeFourCC("udta");
    if (atom->Type == MakeFourCC("mvhd")) RETURN_IF_FAILED(RewriteMovieHeader(atom));
    if (atom->Type == MakeFourCC("trak")) {
      unlink = (atom != kept.Video && atom != kept.Sound) || RewriteTrack(atom) == S_FALSE;
    }
    if (unlink) {
      (previous != nullptr ? previous->Next : moov->FirstChild) = next;
      atom->Next = nullptr;
    } else {
      previous = atom;
    }
    atom = next;
  }
  const std::vector<TrackIdChange> keptIds = {{oldVideoId, VideoTrackId}, {oldSoundId, AudioTrackId}};
  for (Atom* trak : {kept.Video, kept.Sound}) PruneTrackReferences(*this, trak, keptIds);
  return BuildTitleAtom(moov);
}

HRESULT MovieFile::RewriteMovieHeader(Atom* mvhd) {
  if (mvhd == nullptr) return E_POINTER;
  const HeaderLayout layout = MovieHeaderLayout(mvhd);
  PutAtomU32(mvhd, layout.nextTrackId, kPspNextTrackId);
  PutAtomU32(mvhd, layout.timescale, Options.timescale);
  // The movie lasts as long as its longest track is shown.
  WriteDuration(mvhd, layout, std::max(VideoRetimed.presentationDuration, AudioRetimed.presentationDuration));
  return S_OK;
}
