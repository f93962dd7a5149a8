// AtomTree::FixUpAtomSizes, ListAtomSizes and DumpAtoms: the tree printed,
// and container sizes recomputed from their children; and the outline of
// what the reader read.
#include <iostream>

#include "atomfix/tree/AtomLabel.h"
#include "atomfix/tree/AtomReader.h"
#include "atomfix/tree/AtomTree.h"
#include "common/ResultCodes.h"

namespace {


void PrintListingLine(std::ostream& out, int tabs, uint32_t type, uint32_t size) {
  WriteAtomLabel(out, tabs, type);
  out << " // Size: " << size << " bytes." << std::endl;
}

// The outline's lines from first on, pre-order; index counts the atoms
// printed, so that each finding goes in front of the atom it came before.
void PrintOutlineLines(std::ostream& outline, std::ostream& out, const Atom* first, int depth,
                       const SourceRead& read, size_t& index, size_t& finding) {
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) {
    for (; finding < read.findings.size() && read.findings[finding].position <= index; ++finding) {
      out << read.findings[finding].line << std::endl;
    }
    // An atom read with a 64-bit size is listed with the size it was read
    // with, its 16 header bytes included.
    const uint32_t length = atom->Size + (atom->ReadWithLargeSize ? 8 : 0);
    WriteAtomLabel(outline, depth, atom->Type);
    outline << ": " << length << " bytes" << std::endl;
    ++index;
    PrintOutlineLines(outline, out, atom->FirstChild, depth + 1, read, index, finding);
  }
}

}  // namespace

void PrintReadOutline(std::ostream& outline, std::ostream& out, const AtomTree& tree, const SourceRead& read) {
  size_t index = 0;
  size_t finding = 0;
  PrintOutlineLines(outline, out, tree.TopLevelAtoms, 1, read, index, finding);
  for (; finding < read.findings.size(); ++finding) out << read.findings[finding].line << std::endl;
  if (read.Refused()) out << read.faultLine << std::endl;
}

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
