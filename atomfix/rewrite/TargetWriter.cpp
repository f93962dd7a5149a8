#include "atomfix/rewrite/TargetWriter.h"

#include <algorithm>
#include <cstring>

#include "common/ResultCodes.h"

HRESULT TargetWriter::WriteAt(uint64_t offset, const uint8_t* bytes, uint64_t count) {
  RETURN_IF_FAILED(target_.Seek(static_cast<int64_t>(offset), nullptr, FILE_BEGIN));
  while (count > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(count, kBufferBytes));
    DWORD written = 0;
    RETURN_IF_FAILED(target_.Write(bytes, piece, &written));
    // A short write is a full disk on every system.
    if (written != piece) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    bytes += piece;
    count -= piece;
  }
  return S_OK;
}

HRESULT TargetWriter::Write(uint64_t count, const void* bytes) {
  RETURN_IF_FAILED(failure_);
  if (count == 0) return S_OK;
  if (count > kBufferBytes - buffered_) {
    RETURN_IF_FAILED(Flush());
    if (count >= kBufferBytes) {
      failure_ = WriteAt(position_, static_cast<const uint8_t*>(bytes), count);
      if (SUCCEEDED(failure_)) position_ += count;
      return failure_;
    }
  }
  if (buffer_.Capacity() < kBufferBytes && FAILED(buffer_.Resize(kBufferBytes, ResizeFlags::kDiscard))) {
    return failure_ = E_OUTOFMEMORY;
  }
  std::memcpy(buffer_.Data() + buffered_, bytes, static_cast<size_t>(count));
  buffered_ += static_cast<uint32_t>(count);
  return S_OK;
}

HRESULT TargetWriter::Skip(uint64_t count) {
  RETURN_IF_FAILED(Flush());
  position_ += count;
  return S_OK;
}

HRESULT TargetWriter::Flush() {
  RETURN_IF_FAILED(failure_);
  if (buffered_ == 0) return S_OK;
  failure_ = WriteAt(position_, buffer_.Data(), buffered_);
  if (FAILED(failure_)) return failure_;
  position_ += buffered_;
  buffered_ = 0;
  return S_OK;
}
