// Bytes in memory as a client's stream for the frame capture
// (framecapture/SourceStream.h), as a shell hands over a file's bytes. Each
// read gives at most chunkBytes, after a pause of pauseEachRead, so that a
// slow or trickling stream can be played.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "framecapture/SourceStream.h"

namespace testsupport {

class MemorySourceStream final : public framecapture::SourceStream {
 public:
  explicit MemorySourceStream(std::string bytes, uint32_t chunkBytes = UINT32_MAX,
                              std::chrono::microseconds pauseEachRead = {})
      : bytes_(std::move(bytes)), chunkBytes_(chunkBytes), pause_(pauseEachRead) {}

  HRESULT Read(uint8_t* buffer, uint32_t size, uint32_t* read) override {
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    const size_t left = position_ < static_cast<int64_t>(bytes_.size()) ? bytes_.size() - position_ : 0;
    const size_t count = std::min<size_t>({left, size, chunkBytes_});
    if (count > 0) memcpy(buffer, bytes_.data() + position_, count);
    position_ += static_cast<int64_t>(count);
    *read = static_cast<uint32_t>(count);
    return S_OK;
  }
  HRESULT Seek(int64_t offset, int origin, int64_t* position) override {
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? position_
                                              : static_cast<int64_t>(bytes_.size());
    if (offset < -base || offset > INT64_MAX - base) return E_INVALIDARG;
    position_ = base + offset;
    *position = position_;
    return S_OK;
  }
  HRESULT Size(int64_t* bytes) override {
    *bytes = static_cast<int64_t>(bytes_.size());
    return S_OK;
  }

 private:
  std::string bytes_;
  uint32_t chunkBytes_;
  std::chrono::microseconds pause_;
  int64_t position_ = 0;
};

}  // namespace testsupport
