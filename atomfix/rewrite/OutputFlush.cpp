#include "atomfix/rewrite/OutputFlush.h"

#include <string>
#include <vector>

#include "atomfix/verdict/PspVerdict.h"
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

// The size of the file the tree makes, its sizes fixed up.
uint64_t OutputBytes(const Atom* first) {
  uint64_t total = 0;
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) total += atom->Size;
  return total;
}

// The output must be what the verdict calls a PSP file: a source whose
// damage no check of the plan saw would otherwise give a success that no
// player takes. The tree is judged as it will be written (its tables are
// final), before a byte of it is; its samples lie where the layout put
// them, inside the new 'mdat' (the plan refuses a source without one).
[[nodiscard]] Refusal JudgeOutput(const AtomTree& tree) {
  const std::vector<std::string> problems =
      FindPspProblems(tree, OutputBytes(tree.TopLevelAtoms), SampleBounds::kPlacedInside);
  if (problems.empty()) return {};
  return Refuse(E_FAIL,
                "The output would be incompatible with PSP (" + problems.front() + "); nothing is written");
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

Refusal WriteTreeForPsp(const AtomTree& tree, File& source, File& target) {
  RETURN_IF_REFUSED(JudgeOutput(tree));
  TargetWriter writer(target);
  SourceContentCopier contents(source);
  HRESULT result = WriteAtoms(tree.TopLevelAtoms, writer, contents);
  if (SUCCEEDED(result)) result = writer.Flush();
  if (result == kAtomfixMalformedInput)
    return Refuse(result, "Invalid source: an atom's size does not match its bytes");
  if (FAILED(result))
    return Refuse(result, contents.SourceFailed() ? "Can't read the source file" : kCantWriteTargetLine);
  return {};
}
