// Shared pieces of the fuzz harnesses: quiet standard output and a scratch
// file for code that only reads and writes through paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Points standard output (descriptor 1, and so both the C stdio and the C++
// streams) at /dev/null. The programs print a line per atom and flush after
// each, which would otherwise cost more than the parsing being fuzzed.
void SilenceStandardOutput();

// A file of its own for this process, on a memory file system when there is
// one; removed when the object is destroyed. Several fuzzing processes may
// run side by side, so the name carries a random part.
class ScratchFile {
 public:
  explicit ScratchFile(const char* purpose);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const char* Path() const { return path_.c_str(); }
  // Replaces the file's content with the given bytes; false on failure.
  bool Write(const uint8_t* data, size_t size) const;
  // Removes the file (a later writer creates it again).
  void Remove() const;

 private:
  std::string path_;
};

}  // namespace fuzzsupport
