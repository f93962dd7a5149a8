#include "SampleCopier.h"

#include <algorithm>
#include <cstring>

#include "ResultCodes.h"

HRESULT SampleCopier::Fail(FailedSide side, HRESULT result) {
  failedSide_ = side;
  failure_ = result;
  return result;
}

HRESULT SampleCopier::Begin(uint64_t targetOffset) {
  if (FAILED(buffer_.Resize(kBufferBytes, false, false))) return Fail(FailedSide::kTarget, E_OUTOFMEMORY);
  const HRESULT placed = target_.Seek(static_cast<int64_t>(targetOffset), nullptr, FILE_BEGIN);
  if (FAILED(placed)) return Fail(FailedSide::kTarget, placed);
  firstTargetOffset_ = targetOffset;
  nextTargetOffset_ = targetOffset;
  return S_OK;
}

HRESULT SampleCopier::ReadInto(uint8_t* destination, uint32_t count) {
  DWORD read = 0;
  const HRESULT result = source_.Read(destination, count, &read);
  if (result == HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) || (SUCCEEDED(result) && read != count)) {
    sourcePosition_ = UINT64_MAX;
    return Fail(FailedSide::kSampleOutsideSource, kAtomfixMalformedInput);
  }
  if (FAILED(result)) return Fail(FailedSide::kSource, result);
  sourcePosition_ += count;
  return S_OK;
}

HRESULT SampleCopier::WriteBuffered() {
  if (buffered_ == 0) return S_OK;
  DWORD written = 0;
  const HRESULT result = target_.Write(buffer_.Data(), buffered_, &written);
  if (FAILED(result)) return Fail(FailedSide::kTarget, result);
  // The platform writes every byte or fails; a short count all the same
  // means the medium took no more.
  if (written != buffered_) return Fail(FailedSide::kTarget, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  buffered_ = 0;
  return S_OK;
}

HRESULT SampleCopier::MoveSourceTo(uint64_t sourceOffset) {
  if (sourceOffset == sourcePosition_) return S_OK;
  const HRESULT moved = source_.Seek(static_cast<int64_t>(sourceOffset), nullptr, FILE_BEGIN);
  if (FAILED(moved)) return Fail(FailedSide::kSource, moved);
  sourcePosition_ = sourceOffset;
  return S_OK;
}

HRESULT SampleCopier::StageChunk(uint64_t sourceOffset, uint32_t size, MemoryBuffer* chunk) {
  RETURN_IF_FAILED(failure_);
  if (FAILED(chunk->Resize(size, false, false))) return Fail(FailedSide::kSource, E_OUTOFMEMORY);
  RETURN_IF_FAILED(MoveSourceTo(sourceOffset));
  return ReadInto(chunk->Data(), size);
}

HRESULT SampleCopier::CopyStaged(const uint8_t* bytes, uint32_t size, uint64_t* targetOffset) {
  RETURN_IF_FAILED(failure_);
  *targetOffset = nextTargetOffset_;
  for (uint32_t done = 0; done < size;) {
    if (buffered_ == kBufferBytes) RETURN_IF_FAILED(WriteBuffered());
    const uint32_t piece = std::min(size - done, kBufferBytes - buffered_);
    std::memcpy(buffer_.Data() + buffered_, bytes + done, piece);
    buffered_ += piece;
    done += piece;
  }
  nextTargetOffset_ += size;
  return S_OK;
}

HRESULT SampleCopier::CopySample(uint64_t sourceOffset, uint32_t size, uint64_t* targetOffset) {
  RETURN_IF_FAILED(failure_);
  RETURN_IF_FAILED(MoveSourceTo(sourceOffset));
  *targetOffset = nextTargetOffset_;
  // A sample larger than the buffer passes through it in pieces.
  for (uint32_t left = size; left > 0;) {
    if (buffered_ == kBufferBytes) RETURN_IF_FAILED(WriteBuffered());
    const uint32_t piece = std::min(left, kBufferBytes - buffered_);
    RETURN_IF_FAILED(ReadInto(buffer_.Data() + buffered_, piece));
    buffered_ += piece;
    left -= piece;
  }
  nextTargetOffset_ += size;
  return S_OK;
}

HRESULT SampleCopier::Finish() {
  RETURN_IF_FAILED(failure_);
  return WriteBuffered();
}
