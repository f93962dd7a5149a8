// The file on disk into the atom tree. The reader prints nothing: what it
// found comes back as values, and PrintReadOutline says it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "atomfix/tree/AtomTree.h"
#include "common/File.h"
#include "platform/Win32.h"

// Why the reader refused the file. The read stops there; the tree holds the
// atoms read before.
enum class ReadFault {
  None,
  FileTooLarge,     // 2 GiB or more
  TooDeep,          // nested past the depth limit
  IncorrectLength,  // a size no atom in its place can have
  IncorrectType,    // four bytes that are not an atom type
  TooManyAtoms,     // more atoms than a file of its size may hold
};

// A line the read has to say, and where in the outline it goes: before the
// outline line of the atom at that pre-order index (the count of atoms read
// before it).
struct ReadFinding {
  size_t position = 0;
  std::string line;
};

// What reading a source found; the size is learned once, here, for every
// later stage.
struct SourceRead {
  HRESULT result = S_OK;      // S_OK, a stream failure (the partial tree stays), E_OUTOFMEMORY or a refusal
  HRESULT incomplete = S_OK;  // the first atom not read whole
  uint64_t fileBytes = 0;     // 0 when the size cannot be learned
  // A refusal: result is 0x80420065 and faultLine says why.
  ReadFault fault = ReadFault::None;
  std::string faultLine;
  std::vector<ReadFinding> findings;

  bool Refused() const { return fault != ReadFault::None; }
  // Whether every atom the output would copy was read whole: the read
  // succeeded, no leaf was cut short by the end of the file (a top-level
  // 'mdat' aside, whose samples are judged where they lie) and no atom ran
  // past the end of its parent.
  bool ReadWhole() const { return SUCCEEDED(result) && SUCCEEDED(incomplete); }
  // Why ReadWhole is false: the failure of the read, else the first
  // incomplete atom (0x80070026 cut by the end of the file, 0x80420065 past
  // its parent); S_OK when the source was read whole.
  HRESULT IncompleteReason() const { return FAILED(result) ? result : incomplete; }
};

// Reads source, opened for reading by the caller (a failed open reads as a
// file without bytes), into tree, which is cleared first. The source stays
// open, its position moved. Malformed input is a refusal in the result;
// only allocation failure is thrown (E_OUTOFMEMORY, see AtomTree).
SourceRead ReadAtomTree(AtomTree& tree, File& source);

// The outline of what was read: one line per atom of the tree, pre-order,
// into outline, with the findings and then the refusal into out at their
// places.
void PrintReadOutline(std::ostream& outline, std::ostream& out, const AtomTree& tree, const SourceRead& read);
