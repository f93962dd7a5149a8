// The stream the shell hands the thumbnail handler, as the frame capture's
// source: its bytes are the only ones read.
#pragma once

#include <objidl.h>

#include "framecapture/SourceStream.h"

namespace thumbnailhandler {

class ShellStreamSource final : public framecapture::SourceStream {
 public:
  // Holds a reference to stream for its lifetime.
  explicit ShellStreamSource(IStream* stream);
  ~ShellStreamSource() override;
  ShellStreamSource(const ShellStreamSource&) = delete;
  ShellStreamSource& operator=(const ShellStreamSource&) = delete;

  HRESULT Read(uint8_t* buffer, uint32_t size, uint32_t* read) override;
  HRESULT Seek(int64_t offset, int origin, int64_t* position) override;
  HRESULT Size(int64_t* bytes) override;

 private:
  IStream* stream_;  // a reference of its own
};

}  // namespace thumbnailhandler
