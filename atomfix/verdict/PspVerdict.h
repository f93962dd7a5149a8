// The PSP layout rules over the tree as read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atomfix/tree/AtomReader.h"
#include "atomfix/tree/AtomTree.h"
#include "platform/Win32.h"

// Prints each PSP problem and the verdict line; 0x00420064 compatible,
// 0x00420065 incompatible. A tree that was not read to its end is
// incompatible whatever the rules find. Reads the tree only.
[[nodiscard]] HRESULT CheckPspCompatibility(const AtomTree& tree, const SourceRead& read);

// The problems the verdict finds in the tree, each as its line, in the
// order of the rules; fileBytes is the size of the file the tree describes.
// Prints nothing; empty for a tree a PSP takes.
std::vector<std::string> FindPspProblems(const AtomTree& tree, uint64_t fileBytes);
