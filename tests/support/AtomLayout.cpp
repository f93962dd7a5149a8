/*
 * Walks the atoms of a file from the headers alone and lists each with its path, offset, size and
 * depth. The walk calls itself for container types, with the parent's content as the new limits,
 * so no child can reach past its parent. Lookups then work on the finished list, and the range
 * reader fetches the bytes of a chosen atom.
 */
#include "tests/support/AtomLayout.h"

#include <fstream>
#include <set>

namespace testsupport {

namespace {

const std::set<std::string>& ContainerTypes() {
  static const std::set<std::string> types = {"moov", "trak", "udta", "mdia", "tref",
                                              "edts", "minf", "dinf", "stbl"};
  return types;
}

uint64_t BigEndian(const Bytes& bytes, size_t position, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[position + i];
  return value;
}

void ReadRange(std::ifstream& in, uint64_t begin, uint64_t end, const std::string& parentPath, int depth,
               std::vector<AtomRecord>& layout) {
  uint64_t position = begin;
  while (end - position >= 8) {
    Bytes header(16);
    // The 16-byte read can run past the end of the file, as with a last atom of 8 bytes. The
    // stream then stays failed, and later seeks would fail too unless it is cleared.
    in.clear();
    in.seekg(static_cast<std::streamoff>(position));
    in.read(reinterpret_cast<char*>(header.data()), 16);
    if (in.gcount() < 8) return;
    AtomRecord record;
    record.type.assign(reinterpret_cast<const char*>(header.data()) + 4, 4);
    record.offset = position;
    record.depth = depth;
    record.path = parentPath.empty() ? record.type : parentPath + "/" + record.type;
    uint64_t size = BigEndian(header, 0, 4);
    uint64_t headerSize = 8;
    // A size of 1 means that the real size follows in 64 bits. If those bytes are cut off, size
    // stays 1 and the check below ends the walk.
    if (size == 1 && in.gcount() == 16) {
      size = BigEndian(header, 8, 8);
      headerSize = 16;
    } else if (size == 0) {
      // A size of 0 means that the atom reaches to the end of its surroundings.
      size = end - position;
    }
    // Each accepted atom moves the position on by at least its header, so the loop must end, and
    // position never passes end.
    if (size < headerSize || size > end - position) return;
    record.size = size;
    layout.push_back(record);
    if (ContainerTypes().count(record.type) != 0)
      ReadRange(in, position + headerSize, position + size, record.path, depth + 1, layout);
    position += size;
  }
}

}  // namespace

std::vector<AtomRecord> ReadAtomLayout(const std::string& file) {
  std::vector<AtomRecord> layout;
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return layout;
  const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
  ReadRange(in, 0, fileSize, std::string(), 0, layout);
  return layout;
}

std::vector<AtomRecord> FindAtomsByPath(const std::vector<AtomRecord>& layout, std::string_view path) {
  std::vector<AtomRecord> found;
  for (const AtomRecord& record : layout)
    if (record.path == path) found.push_back(record);
  return found;
}

Bytes ReadFileRange(const std::string& file, uint64_t offset, uint64_t size) {
  std::ifstream in(file, std::ios::binary);
  Bytes bytes(size);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // Keeps only what was really read: asking for 10 bytes with 4 left gives 4.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

uint32_t ReadBigEndian32(const Bytes& bytes, size_t position) {
  // Subtracting after the first check avoids position + 4, which could wrap around for a huge
  // position.
  if (position > bytes.size() || bytes.size() - position < 4) return 0;
  return static_cast<uint32_t>(BigEndian(bytes, position, 4));
}

}  // namespace testsupport
