// The PSP layout rules over the tree as read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atomfix/tree/AtomReader.h"
#include "atomfix/tree/AtomTree.h"
#include "platform/Win32.h"

struct PspVerdict {
  HRESULT result = S_OK;  // 0x00420064 compatible, 0x00420065 incompatible
  // Each PSP problem, the playback report of the streams and the verdict
  // line, in the order the run prints them.
  std::vector<std::string> lines;
};

// The verdict on the tree. A tree that was not read to its end is
// incompatible whatever the rules find. Reads the tree only.
[[nodiscard]] PspVerdict JudgeForPsp(const AtomTree& tree, const SourceRead& read);

// How the rule that every sample lies inside the file is judged: by a walk
// through the tables against fileBytes, or not again for a tree whose
// samples the rewrite placed itself, checking their end as it did (a long
// file of small samples has hundreds of thousands of chunks to walk).
enum class SampleBounds { kWalkTables, kPlacedInside };

// The problems the verdict finds in the tree, each as its line, in the
// order of the rules; fileBytes is the size of the file the tree describes.
// Prints nothing; empty for a tree a PSP takes.
std::vector<std::string> FindPspProblems(const AtomTree& tree, uint64_t fileBytes,
                                         SampleBounds samples = SampleBounds::kWalkTables);
