#include "atomfix/rewrite/OutputFlush.h"

#include <iostream>

#include "atomfix/rewrite/MediaInterleaver.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"

namespace {

constexpr uint32_t kHeaderBytes = 8;

[[nodiscard]] HRESULT WriteAtom(const Atom& atom, TargetWriter& target, SourceContentCopier& contents) {
  static constexpr uint32_t kMediaData = MakeFourCC("mdat");
  if (atom.FirstChild != nullptr) {
    RETURN_IF_FAILED(target.Write(kHeaderBytes, atom.Buffer->Data()));
    RETURN_IF_FAILED(WriteAtoms(atom.FirstChild, target, contents));
    if (atom.ClosingBytes == 0) return S_OK;
    return target.Write(atom.ClosingBytes, atom.Buffer->Data() + kHeaderBytes);
  }
  if (atom.Type == kMediaData) {
    // The samples are already in the file behind the header.
    RETURN_IF_FAILED(target.Write(kHeaderBytes, atom.Buffer->Data()));
    return target.Skip(atom.Size - kHeaderBytes);
  }
  if (HasContentInSource(atom)) {
    RETURN_IF_FAILED(target.Write(kHeaderBytes, atom.Buffer->Data()));
    return contents.Copy(atom, &target);
  }
  // A leaf whose bytes are not all in memory cannot be written whole.
  if (atom.Buffer->Capacity() < atom.Size) return kAtomfixMalformedInput;
  return target.Write(atom.Size, atom.Buffer->Data());
}

}  // namespace

HRESULT WriteAtoms(const Atom* first, TargetWriter& target, SourceContentCopier& contents) {
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->Buffer == nullptr) continue;
    const uint64_t start = target.Position();
    RETURN_IF_FAILED(WriteAtom(*atom, target, contents));
    // What the headers say is what the file holds, or the output is refused.
    if (target.Position() - start != atom->Size) return kAtomfixMalformedInput;
  }
  return S_OK;
}

HRESULT FlushForPsp(AtomTree& tree, const RewritePlan& plan, const char* sourcePath, File& target) {
  // Without its samples the tree would describe bytes that are not there:
  // a failed copy ends the run here, with its own message already printed.
  RETURN_IF_FAILED(InterleaveMedia(tree, plan, sourcePath, target));

  RETURN_IF_FAILED(tree.ListAtomSizes(tree.TopLevelAtoms));
  std::cout << "----------<dump>" << std::endl;
  tree.DumpAtoms(tree.TopLevelAtoms, 0);
  std::cout << "----------</dump>" << std::endl;

  TargetWriter writer(target);
  SourceContentCopier contents(sourcePath);
  HRESULT result = WriteAtoms(tree.TopLevelAtoms, writer, contents);
  if (SUCCEEDED(result)) result = writer.Flush();
  if (result == kAtomfixMalformedInput) {
    std::cout << "Invalid source: an atom's size does not match its bytes" << std::endl;
  } else if (FAILED(result)) {
    std::cout << (contents.SourceFailed() ? "Can't read the source file" : kCantWriteTargetLine) << std::endl;
  }
  return result;
}
