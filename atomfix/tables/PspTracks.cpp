#include "atomfix/tables/PspTracks.h"

#include "atomfix/tree/AtomView.h"
#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tables/SampleTables.h"
#include "common/FourCC.h"

namespace {

constexpr uint64_t kHandlerTypeOffset = 16;

// A track without a readable 'tkhd' counts as enabled: nothing says a
// player would skip it.
bool IsEnabled(const Atom* trak) {
  TrackHeaderBox tkhd;
  if (ParseHeaderBox(FindInTrack(trak, TrackHeaderBox::kType), &tkhd) != HeaderFault::kNone) return true;
  return tkhd.Enabled();
}

// A later track of a kind replaces an earlier one, unless that would trade
// a track a player plays for one it skips: one without samples never
// replaces one with samples (a file's empty second video track must not
// hide its picture), and a disabled one never replaces an enabled one (a
// muxer disables every second track of a kind: commentary, another angle).
bool MayReplace(const Atom* earlier, const Atom* later) {
  if (earlier == nullptr) return true;
  if (!HasSamples(later) && HasSamples(earlier)) return false;
  return IsEnabled(later) || !IsEnabled(earlier);
}

}  // namespace

bool HasSamples(const Atom* trak) {
  SampleSizeTable sizes;
  return sizes.Open(FindInMedia(trak, MakeFourCC("stsz"))) && sizes.SampleCount() > 0;
}

uint32_t HandlerType(const Atom& hdlr) {
  uint32_t type = 0;
  if (!AtomBytes(hdlr).ReadFourCCAt(kHandlerTypeOffset, &type)) return 0;
  return type;
}

PspTracks FindPspTracks(Atom* moov) {
  static constexpr uint32_t kTrack = MakeFourCC("trak");
  static constexpr uint32_t kHandler = MakeFourCC("hdlr");
  static constexpr uint32_t kVideo = MakeFourCC("vide");
  static constexpr uint32_t kSound = MakeFourCC("soun");

  PspTracks tracks;
  if (moov == nullptr) return tracks;
  for (Atom* child = moov->FirstChild; child != nullptr; child = child->Next) {
    if (child->Type != kTrack) continue;
    const Atom* handler = AtomTree::FindAtom(child, kHandler, true);
    if (handler == nullptr) break;
    const uint32_t handlerType = HandlerType(*handler);
    if (handlerType == kVideo) {
      if (MayReplace(tracks.video, child)) tracks.video = child;
    } else if (handlerType == kSound) {
      if (MayReplace(tracks.sound, child)) tracks.sound = child;
    } else {
      tracks.otherSeen = true;
    }
    if (tracks.video != nullptr && tracks.sound != nullptr) break;
  }
  return tracks;
}
