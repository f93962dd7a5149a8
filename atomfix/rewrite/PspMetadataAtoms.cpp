#include "atomfix/rewrite/PspMetadataAtoms.h"

#include <functional>

#include "atomfix/tree/AtomRebuild.h"
#include "atomfix/tree/AtomTree.h"
#include "common/ByteWriter.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"

namespace {

constexpr uint32_t kUuid = MakeFourCC("uuid");
constexpr uint32_t kProfTag = MakeFourCC("PROF");
constexpr uint32_t kUsmtTag = MakeFourCC("USMT");

// The twelve bytes that follow the four-letter tag in both PSP UUIDs.
constexpr uint8_t kPspUuidTail[12] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

constexpr uint32_t kProfileAtomBytes = 148;
constexpr uint32_t kTitleAtomFixedBytes = 46;  // plus two bytes per UTF-16 unit
constexpr uint32_t kTrackMetadataAtomBytes = 52;
constexpr uint16_t kLanguageJpn = 0x2A0E;  // packed ISO 639-2/T, as in 'mdhd'
constexpr uint16_t kLanguageUnd = 0x55C4;

void WritePspUuid(ByteWriter& writer, uint32_t tag) {
  writer.WriteFourCC(tag);
  writer.WriteBytes(kPspUuidTail, sizeof(kPspUuidTail));
}

// The start of a USMT atom's content, an MTDT box of one entry, up to the
// entry's language; the caller writes the rest and closes the box.
void BeginMetadataEntry(ByteWriter& writer, uint16_t entryBytes, uint32_t entryType, uint16_t language) {
  WritePspUuid(writer, kUsmtTag);
  writer.BeginAtom(MakeFourCC("MTDT"));
  writer.WriteU16(1);  // one entry
  writer.WriteU16(entryBytes);
  writer.WriteU32(entryType);
  writer.WriteU16(language);
}

// Replaces the whole content of atom with a 'uuid' of sizeInBytes bytes
// whose content after the header writeFields produces. Nothing of the old
// content survives; the atom keeps its place in the tree.
// E_UNEXPECTED when the fields came out another size: the sizes inside them
// are computed from sizeInBytes.
[[nodiscard]] HRESULT FillAtom(AtomTree& tree, Atom* atom, uint32_t sizeInBytes,
                               const std::function<void(ByteWriter&)>& writeFields) {
  RebuildAtom(tree, atom, kUuid, writeFields);
  return atom->Size == sizeInBytes ? S_OK : E_UNEXPECTED;
}

// The first USMT 'uuid' among the children of parent, or a new one appended
// as its last child. Null when one is needed and parent has no children and
// appending to an empty list is not allowed.
Atom* FindOrAppendUsmt(AtomTree& tree, Atom* parent, bool mayBeOnlyChild) {
  Atom* usmt = AtomTree::FindUuidAtom(parent->FirstChild, kUsmtTag);
  if (usmt != nullptr) return usmt;
  if (parent->FirstChild == nullptr && !mayBeOnlyChild) return nullptr;
  usmt = tree.NewAtom(kUuid, 12);
  FourCCToBytes(kUsmtTag, usmt->Buffer->Data() + 8);
  if (parent->FirstChild == nullptr) {
    parent->FirstChild = usmt;
  } else {
    AtomTree::LastAtom(parent->FirstChild)->Next = usmt;
  }
  return usmt;
}

}  // namespace

HRESULT BuildProfileAtom(AtomTree& tree, Atom* prof, const AtomfixOptions& o, const VideoProfile& video,
                         uint32_t videoTrackId, uint32_t soundTrackId) {
  if (prof == nullptr) return E_POINTER;
  RETURN_IF_FAILED(FillAtom(tree, prof, kProfileAtomBytes, [&](ByteWriter& w) {
    WritePspUuid(w, kProfTag);
    w.WriteU32(0);
    w.WriteU32(3);  // three boxes follow
    w.BeginAtom(MakeFourCC("FPRF"));
    w.WriteZeros(12);
    w.EndAtom();
    w.BeginAtom(MakeFourCC("APRF"));
    w.WriteZeros(4);
    w.WriteU32(soundTrackId);
    w.WriteFourCC(MakeFourCC("mp4a"));
    w.WriteU32(0x0000020F);
    w.WriteU32(o.avbr != 0 ? 2 : 0);
    w.WriteU32(o.akbit);
    w.WriteU32(o.amaxkbit);
    w.WriteU32(o.sampling);
    w.WriteU32(o.channels);
    w.EndAtom();
    w.BeginAtom(MakeFourCC("VPRF"));
    w.WriteZeros(4);
    w.WriteU32(videoTrackId);
    w.WriteFourCC(video.codec);
    w.WriteU32(video.codecWord);
    w.WriteU32((o.vvbr != 0 ? 2 : 0) + (o.interlace != 0 ? 8 : 0));
    w.WriteU32(o.vkbit);
    w.WriteU32(o.vmaxkbit);
    w.WriteU32(video.frameRate);
    w.WriteU32(video.frameRate);
    w.WriteU16(static_cast<uint16_t>(o.width));
    w.WriteU16(static_cast<uint16_t>(o.height));
    w.WriteU16(o.aspvert);
    w.WriteU16(o.asphori);
    w.EndAtom();
  }));
  return S_OK;
}

HRESULT BuildTitleAtom(AtomTree& tree, Atom* moov, const TextString& sourcePath) {
  if (moov == nullptr) return E_POINTER;
  Atom* usmt = FindOrAppendUsmt(tree, moov, true);

  // A name that does not convert (not valid text in the code page) gives the
  // empty title rather than no atom.
  TextString title = FileTitle(sourcePath);
  const WCHAR* units = title.ToWide();
  uint32_t unitCount = 0;
  while (units != nullptr && units[unitCount] != 0) ++unitCount;

  const uint32_t sizeInBytes = kTitleAtomFixedBytes + 2 * unitCount;
  RETURN_IF_FAILED(FillAtom(tree, usmt, sizeInBytes, [&](ByteWriter& w) {
    BeginMetadataEntry(w, static_cast<uint16_t>(sizeInBytes - 34), 1, kLanguageJpn);  // entry type: title
    w.WriteU16(1);
    for (uint32_t i = 0; i < unitCount; ++i) w.WriteU16(units[i]);
    w.WriteU16(0);
    w.EndAtom();
  }));
  return S_OK;
}

HRESULT BuildTrackMetadataAtom(AtomTree& tree, Atom* trak) {
  if (trak == nullptr) return E_POINTER;
  Atom* usmt = FindOrAppendUsmt(tree, trak, false);
  if (usmt == nullptr) return E_FAIL;
  RETURN_IF_FAILED(FillAtom(tree, usmt, kTrackMetadataAtomBytes, [&](ByteWriter& w) {
    BeginMetadataEntry(w, 18, 10, kLanguageUnd);
    w.WriteU16(0);
    w.WriteU32(1);
    w.WriteZeros(4);
    w.EndAtom();
  }));
  return S_OK;
}
