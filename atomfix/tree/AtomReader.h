// The file on disk into the atom tree, one outline line per atom.
#pragma once

#include <cstdint>

#include "atomfix/tree/AtomTree.h"
#include "platform/Win32.h"

// What reading a source found; the size is learned once, here, for every
// later stage.
struct SourceRead {
  HRESULT result = S_OK;      // S_OK, a stream failure (the partial tree stays) or E_OUTOFMEMORY
  HRESULT incomplete = S_OK;  // the first atom not read whole
  uint64_t fileBytes = 0;     // 0 when the size cannot be learned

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

// Reads the file at path into tree, which is cleared first. Throws
// 0x80420065 for malformed input and E_OUTOFMEMORY when atoms cannot be
// allocated.
SourceRead ReadAtomTree(AtomTree& tree, const char* path);
