// Copies into the target the content of leaves that the reader left in the
// source file (see Atom::SourceOffset).
#pragma once

#include <cstdint>

#include "atomfix/tree/Atom.h"
#include "atomfix/rewrite/TargetWriter.h"
#include "common/File.h"
#include "common/MemoryBuffer.h"
#include "platform/Win32.h"

// Reads the source through the run's handle on it and copies through one
// buffer of at most kBufferBytes, so a content of any size costs that much
// memory.
class SourceContentCopier {
 public:
  static constexpr uint32_t kBufferBytes = 1u << 20;

  explicit SourceContentCopier(File& source) : source_(source) {}

  // Writes the Size - 8 content bytes of atom, read at its SourceOffset, to
  // target. A source that cannot be read, or that ends before the content
  // does (it changed since it was read), fails; SourceFailed then says the
  // fault is the source's.
  [[nodiscard]] HRESULT Copy(const Atom& atom, TargetWriter* target);
  bool SourceFailed() const { return sourceFailed_; }

 private:
  [[nodiscard]] HRESULT FailSource(HRESULT result);

  File& source_;
  MemoryBuffer buffer_;
  bool sourceFailed_ = false;
};
