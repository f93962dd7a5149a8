/*
 * Filters the reference boxes of one track in place: each old ID is looked up in the kept list and
 * written back as its new one, and boxes that end up empty are cut from the sibling chain.
 */
#include "atomfix/rewrite/TrackReferences.h"

#include "atomfix/tree/AtomRebuild.h"
#include "atomfix/tree/AtomTree.h"
#include "common/FourCC.h"

namespace {

constexpr uint64_t kHeaderBytes = 8;

// Unlinks atom from the sibling list that starts at *first.
void Unlink(Atom*& first, Atom* atom) {
  for (Atom** link = &first; *link != nullptr; link = &(*link)->Next) {
    if (*link == atom) {
      *link = atom->Next;
      atom->Next = nullptr;
      return;
    }
  }
}

}  // namespace

void PruneTrackReferences(AtomTree& tree, Atom* trak, const std::vector<TrackIdChange>& kept) {
  Atom* tref = trak != nullptr ? AtomTree::FindAtom(trak->FirstChild, MakeFourCC("tref"), false) : nullptr;
  if (tref == nullptr) return;
  for (Atom* box = tref->FirstChild; box != nullptr;) {
    // Taken first, since Unlink clears box->Next.
    Atom* next = box->Next;
    // A box of the references of one kind: a list of 32-bit track IDs.
    const ByteReader bytes = AtomBytes(*box);
    std::vector<uint32_t> ids;
    // The IDs start after the 8-byte header. With only track 3 kept, as 2, a box listing 3 and 5
    // becomes one listing 2; a tail under 4 bytes is dropped.
    for (uint64_t at = kHeaderBytes; at + 4 <= bytes.Size(); at += 4) {
      uint32_t id = 0;
      bytes.ReadU32At(at, &id);
      for (const TrackIdChange& change : kept) {
        if (change.oldId == id) ids.push_back(change.newId);
      }
    }
    if (ids.empty()) {
      Unlink(tref->FirstChild, box);
    } else {
      box->FirstChild = nullptr;
      RebuildAtom(tree, box, 0, [&](ByteWriter& w) {
        for (uint32_t id : ids) w.WriteU32(id);
      });
    }
    box = next;
  }
  if (tref->FirstChild == nullptr) Unlink(trak->FirstChild, tref);
}
