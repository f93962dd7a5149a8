// One kept track rewritten for the PSP: handler, headers, timing tables,
// metadata atom and edit list.
#include <cstring>

#include "atomfix/rewrite/PspMetadataAtoms.h"
#include "atomfix/rewrite/PspRestructure.h"
#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tree/AtomRebuild.h"
#include "common/FourCC.h"
#include "common/ResultCodes.h"

namespace {

constexpr uint32_t kVideoHandler = MakeFourCC("vide");
constexpr uint32_t kSoundHandler = MakeFourCC("soun");
// The name's terminator is followed by one more zero byte.
constexpr size_t kHandlerNameBytes = 21;

void RewriteHandler(AtomTree& tree, Atom* atom, uint32_t handlerType, const char* name) {
  HandlerBox hdlr;
  hdlr.handlerType = handlerType;
  hdlr.reserved.assign(12, 0);
  hdlr.name.assign(name, name + std::strlen(name));
  hdlr.name.resize(kHandlerNameBytes, 0);
  WriteHeaderBox(tree, atom, hdlr);
}

void RewriteTrackHeader(AtomTree& tree, const TrackPlan& track, const AtomfixOptions& options, bool isVideo) {
  TrackHeaderBox tkhd = track.trackHeader;
  tkhd.trackId = track.newTrackId;
  tkhd.duration = track.retimed.presentationDuration;
  if (isVideo) {
    tkhd.width = options.width << 16;
    tkhd.height = options.height << 16;
  }
  WriteHeaderBox(tree, track.tkhd, tkhd);
}

void RewriteMediaHeader(AtomTree& tree, const TrackPlan& track) {
  MediaHeaderBox mdhd = track.mediaHeader;
  mdhd.times.timescale = track.retimed.mediaTimescale;
  mdhd.times.duration = track.retimed.mediaDuration;
  WriteHeaderBox(tree, track.tables.mdhd, mdhd);
}

// One leaf 'edts' of one 'elst' in the output: the children the reader hung
// from an 'edts' container are dropped, so the fix-up and the writer see a
// leaf.
HRESULT BuildEditList(AtomTree& tree, Atom* trak, const RetimedTrack& retimed) {
  static constexpr uint32_t kEditBox = MakeFourCC("edts");
  Atom* edts = AtomTree::FindAtom(trak->FirstChild, kEditBox, false);
  if (edts == nullptr) {
    if (trak->FirstChild == nullptr) return E_FAIL;
    edts = tree.NewAtom(kEditBox, 0);
    AtomTree::LastAtom(trak->FirstChild)->Next = edts;
  }
  edts->FirstChild = nullptr;
  RebuildAtom(tree, edts, kEditBox, [&](ByteWriter& w) {
    w.BeginAtom(MakeFourCC("elst"));
    w.WriteU32(0);  // version 0, flags
    w.WriteU32(static_cast<uint32_t>(retimed.edits.size()));
    // The plan refused values that do not fit 32 bits.
    for (const EditEntry& edit : retimed.edits) {
      w.WriteU32(static_cast<uint32_t>(edit.duration));
      w.WriteU32(static_cast<uint32_t>(edit.mediaTime));
      w.WriteU32(0x00010000);  // rate 1.0
    }
    w.EndAtom();
  });
  return S_OK;
}

}  // namespace

HRESULT RewriteTrack(AtomTree& tree, const RewritePlan& plan, const TrackPlan& track, bool isVideo) {
  RewriteHandler(tree, track.hdlr, isVideo ? kVideoHandler : kSoundHandler,
                 isVideo ? "Video Media Handler" : "Sound Media Handler");
  WriteTimingTables(tree, track.tables, track.retimed);
  RewriteTrackHeader(tree, track, plan.options, isVideo);
  RewriteMediaHeader(tree, track);
  RETURN_IF_FAILED(BuildTrackMetadataAtom(tree, track.trak()));
  return BuildEditList(tree, track.trak(), track.retimed);
}
