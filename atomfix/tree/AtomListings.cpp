// AtomTree::FixUpAtomSizes (container sizes recomputed from their
// children), and the printers of the tree: ListAtomSizes, DumpAtoms and the
// outline of what the reader read.
#include <iostream>

#include "atomfix/tree/AtomLabel.h"
#include "atomfix/tree/AtomReader.h"
#include "atomfix/tree/AtomTree.h"

namespace {

void PrintListingLine(std::ostream& out, int tabs, uint32_t type, uint32_t size) {
  WriteAtomLabel(out, tabs, type);
  out << " // Size: " << size << " bytes." << std::endl;
}

// Post-order, as the sizes were fixed up: a container after its children,
// with the bytes of its children.
void ListAtomSizeLines(std::ostream& out, const Atom* first, int depth, uint32_t& total) {
  const int tabs = depth > 1 ? depth - 1 : 0;
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->FirstChild != nullptr) {
      uint32_t childrenBytes = 0;
      ListAtomSizeLines(out, atom->FirstChild, depth + 1, childrenBytes);
      PrintListingLine(out, tabs, atom->Type, childrenBytes);
    } else {
      PrintListingLine(out, tabs, atom->Type, atom->Size);
    }
    total += atom->Size;
  }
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

uint32_t AtomTree::FixUpAtomSizes(Atom* first) {
  uint32_t total = 0;
  for (Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->FirstChild != nullptr) atom->Size = ContainerSize(*atom, FixUpAtomSizes(atom->FirstChild));
    total += atom->Size;
    (void)SetAtomSize(atom, 0, 0);  // rewrites the header; fails only for no atom
  }
  return total;
}

void AtomTree::ListAtomSizes(std::ostream& out, const Atom* first) {
  uint32_t total = 0;
  ListAtomSizeLines(out, first, 1, total);
  out << "Total Size: " << std::dec << total << " bytes." << std::endl;
}

void AtomTree::DumpAtoms(std::ostream& out, const Atom* first, int depth) {
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) {
    PrintListingLine(out, depth, atom->Type, atom->Size);
    if (atom->FirstChild != nullptr) DumpAtoms(out, atom->FirstChild, depth + 1);
  }
}

void PrintReadOutline(std::ostream& outline, std::ostream& out, const AtomTree& tree,
                      const SourceRead& read) {
  size_t index = 0;
  size_t finding = 0;
  PrintOutlineLines(outline, out, tree.TopLevelAtoms, 1, read, index, finding);
  for (; finding < read.findings.size(); ++finding) out << read.findings[finding].line << std::endl;
  if (read.Refused()) out << read.faultLine << std::endl;
}
