#include "atomfix/tree/AtomRebuild.h"

#include "atomfix/tree/AtomTree.h"
#include "common/MemoryBuffer.h"

void RebuildAtom(AtomTree& tree, Atom* atom, uint32_t type,
                 const std::function<void(ByteWriter&)>& writeContent) {
  MemoryBuffer* fresh = tree.AllBuffers.NewBuffer();
  if (fresh == nullptr) ThrowOutOfMemory();
  if (type == 0) type = atom->Type;
  ByteWriter writer(fresh);
  writer.BeginAtom(type);
  writeContent(writer);
  writer.EndAtom();
  // Every failure of the writer is a failed allocation or an atom past
  // 4 GiB, which no buffer can hold either.
  if (!writer.Ok() || writer.OpenAtoms() != 0) ThrowOutOfMemory();
  atom->Buffer = fresh;
  atom->ClosingBytes = 0;
  (void)tree.SetAtomSize(atom, static_cast<uint32_t>(writer.Size()), type);  // fails only for no atom
}
