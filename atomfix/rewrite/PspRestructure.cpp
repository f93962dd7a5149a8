#include "atomfix/rewrite/PspRestructure.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "atomfix/rewrite/PspMetadataAtoms.h"
#include "atomfix/rewrite/TrackReferences.h"
#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tree/AtomRebuild.h"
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

void RewriteFileType(AtomTree& tree, Atom* ftyp) {
  RebuildAtom(tree, ftyp, kFileType, [](ByteWriter& w) {
    w.WriteFourCC(MakeFourCC("MSNV"));  // major brand
    w.WriteU32(0);                      // minor version
    w.WriteFourCC(MakeFourCC("MSNV"));  // compatible brands
    w.WriteFourCC(MakeFourCC("isom"));
    w.WriteFourCC(MakeFourCC("mp42"));
  });
}

// The existing top-level PROF atom, or a new one right after ftyp.
Atom* FindOrInsertProfile(AtomTree& tree, Atom* ftyp) {
  Atom* prof = AtomTree::FindUuidAtom(tree.TopLevelAtoms, kProfTag);
  if (prof != nullptr) return prof;
  prof = tree.NewAtom(kUuid, 12);
  FourCCToBytes(kProfTag, prof->Buffer->Data() + 8);
  prof->Next = ftyp->Next;
  ftyp->Next = prof;
  return prof;
}

// Sizes the first 'mdat' for the samples the writer will copy into it and
// drops every later one: their samples are copied into the first as well.
void SizeMediaData(AtomTree& tree, const RewritePlan& plan) {
  Atom* mdat = AtomTree::FindAtom(tree.TopLevelAtoms, kMediaData, false);
  if (mdat == nullptr) return;
  for (Atom* atom = mdat; atom->Next != nullptr;) {
    if (atom->Next->Type == kMediaData) {
      atom->Next = atom->Next->Next;
    } else {
      atom = atom->Next;
    }
  }
  (void)tree.SetAtomSize(mdat, plan.MediaDataSize(), 0);  // fails only for no atom
}

void RewriteMovieHeader(AtomTree& tree, const RewritePlan& plan) {
  MovieHeaderBox mvhd = plan.movieHeader;
  mvhd.nextTrackId = kPspNextTrackId;
  mvhd.times.timescale = plan.options.timescale;
  mvhd.times.duration = plan.PresentationDuration();
  WriteHeaderBox(tree, plan.mvhd, mvhd);
}

// Only the video and the sound track of the plan get their samples copied.
// Any other track (a second one of a kind, a kind the PSP does not know,
// one without a handler) would point at bytes that are not its samples, so
// it goes, and so do 'iods' and the movie's 'udta'. References to the kept
// tracks follow their new IDs; references to removed tracks (chapters, time
// codes, hints) go.
HRESULT RewriteMovie(AtomTree& tree, const RewritePlan& plan, const TextString& sourcePath) {
  Atom* moov = plan.moov;
  Atom* previous = nullptr;
  for (Atom* atom = moov->FirstChild; atom != nullptr;) {
    Atom* next = atom->Next;
    bool unlink = atom->Type == MakeFourCC("iods") || atom->Type == MakeFourCC("udta");
    if (atom == plan.mvhd) RewriteMovieHeader(tree, plan);
    if (atom->Type == MakeFourCC("trak")) {
      unlink = atom != plan.video.trak() && atom != plan.sound.trak();
      if (!unlink) {
        const bool isVideo = atom == plan.video.trak();
        RETURN_IF_FAILED(RewriteTrack(tree, plan, isVideo ? plan.video : plan.sound, isVideo));
      }
    }
    if (unlink) {
      (previous != nullptr ? previous->Next : moov->FirstChild) = next;
      atom->Next = nullptr;
    } else {
      previous = atom;
    }
    atom = next;
  }
  const std::vector<TrackIdChange> keptIds = {{plan.video.oldTrackId, plan.video.newTrackId},
                                              {plan.sound.oldTrackId, plan.sound.newTrackId}};
  for (const TrackPlan* track : {&plan.video, &plan.sound})
    PruneTrackReferences(tree, track->trak(), keptIds);
  return BuildTitleAtom(tree, moov, sourcePath);
}

}  // namespace

RestructureResult RestructureForPsp(AtomTree& tree, const RewritePlan& plan, const TextString& sourcePath) {
  // The PSP needs its brands, so a source without a file type gets one in
  // front (the samples move, and their new offsets count it).
  Atom* ftyp = AtomTree::FindAtom(tree.TopLevelAtoms, kFileType, false);
  if (ftyp == nullptr) {
    ftyp = tree.NewAtom(kFileType, 0);
    ftyp->Next = tree.TopLevelAtoms;
    tree.TopLevelAtoms = ftyp;
  }
  for (Atom* atom = tree.TopLevelAtoms; atom != nullptr; atom = atom->Next) {
    if (atom->Type == kFileType) RewriteFileType(tree, atom);
    if (atom == plan.moov) {
      const HRESULT rewritten = RewriteMovie(tree, plan, sourcePath);
      if (FAILED(rewritten)) return {rewritten, false};
    }
  }
  const HRESULT result = BuildProfileAtom(tree, FindOrInsertProfile(tree, ftyp), plan.options,
                                          plan.videoProfile, plan.video.newTrackId, plan.sound.newTrackId);
  SizeMediaData(tree, plan);
  (void)tree.FixUpAtomSizes(tree.TopLevelAtoms);
  return {result, true};
}

void PrintMediaDataSizes(std::ostream& out, const RewritePlan& plan) {
  out << std::dec << "VideoSamplesSize: " << plan.video.SamplesSize() << std::endl;
  out << "AudioSamplesSize: " << plan.sound.SamplesSize() << std::endl;
  out << "       mdat size: " << plan.MediaDataSize() << std::endl;
}
