// AtomTree::FixUpAtomSizes, ListAtomSizes and DumpAtoms: the tree printed,
// and container sizes recomputed from their children.
#include <iostream>

#include "atomfix/tree/AtomLabel.h"
#include "atomfix/tree/AtomTree.h"
#include "common/ResultCodes.h"

namespace {


void PrintListingLine(std::ostream& out, int tabs, uint32_t type, uint32_t size) {
  WriteAtomLabel(out, tabs, type);
  out << " // Size: " << size << " bytes." << std::endl;
}

}  // namespace

HRESULT AtomTree::FixUpAtomSizes(Atom* first, uint32_t& total, int depth) {
  const int tabs = depth > 1 ? depth - 1 : 0;
  for (Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->FirstChild != nullptr) {
      uint32_t contentBytes = 0;
      RETURN_IF_FAILED(FixUpAtomSizes(atom->FirstChild, contentBytes, depth + 1));
      PrintListingLine(Outline(), tabs, atom->Type, contentBytes);
      atom->Size = ContainerSize(*atom, contentBytes);
    } else {
      PrintListingLine(Outline(), tabs, atom->Type, atom->Size);
    }
    total += atom->Size;
    RETURN_IF_FAILED(SetAtomSize(atom, 0, 0));
  }
  return S_OK;
}

HRESULT AtomTree::ListAtomSizes(Atom* first) {
  uint32_t total = 0;
  RETURN_IF_FAILED(FixUpAtomSizes(first, total, 1));
  Outline() << "Total Size: " << std::dec << total << " bytes." << std::endl;
  return S_OK;
}

void AtomTree::DumpAtoms(Atom* first, int depth) {
  for (Atom* atom = first; atom != nullptr; atom = atom->Next) {
    PrintListingLine(Outline(), depth, atom->Type, atom->Size);
    if (atom->FirstChild != nullptr) DumpAtoms(atom->FirstChild, depth + 1);
  }
}
