// Reads the atom layout of an MP4 file on disk, independently of the code
// under test, so end-to-end tests can check what a program wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/AtomBuilder.h"

namespace testsupport {

struct AtomRecord {
  std::string type;
  std::string path;     // types from the top, joined by '/': "moov/trak/mdia"
  uint64_t offset = 0;  // of the atom's first header byte
  uint64_t size = 0;    // whole atom as declared (64-bit sizes honoured)
  int depth = 0;        // 0 for a top-level atom
};

// Every atom in file order (pre-order), descending into the usual container
// types. Stops quietly at the first atom that does not fit its parent.
std::vector<AtomRecord> ReadAtomLayout(const std::string& file);

// All atoms whose path is exactly `path`, in file order.
std::vector<AtomRecord> FindAtomsByPath(const std::vector<AtomRecord>& layout, std::string_view path);

// Bytes [offset, offset + size) of the file; shorter when the file ends first.
Bytes ReadFileRange(const std::string& file, uint64_t offset, uint64_t size);

// 0 when fewer than 4 bytes remain at position.
uint32_t ReadBigEndian32(const Bytes& bytes, size_t position);

}  // namespace testsupport
