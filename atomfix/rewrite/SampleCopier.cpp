#include "atomfix/rewrite/SampleCopier.h"

#include <algorithm>
#include <cstring>

#include "common/ResultCodes.h"

HRESULT SampleCopier::Fail(FailedSide side, HRESULT result) {
  failedSide_ = side;
  failure_ = result;
  return result;
}

HRESULT SampleCopier::FailReading(HRESULT result) {
  return Fail(result == kAtomfixMalformedInput ? FailedSide::kSampleOutsideSource : FailedSide::kSource,
              result);
}

HRESULT SampleCopier::Begin(uint64_t targetOffset) {
  if (FAILED(buffer_.Resize(kBufferBytes, ResizeFlags::kDiscard)) ||
      FAILED(writing_.Resize(kBufferBytes, ResizeFlags::kDiscard))) {
    return Fail(FailedSide::kTarget, E_OUTOFMEMORY);
  }
  const HRESULT sized = source_.Begin();
  if (FAILED(sized)) return Fail(FailedSide::kSource, sized);
  const HRESULT placed = target_.Seek(static_cast<int64_t>(targetOffset), nullptr, FILE_BEGIN);
  if (FAILED(placed)) return Fail(FailedSide::kTarget, placed);
  firstTargetOffset_ = targetOffset;
  blockBytes_ = kBufferBytes - static_cast<uint32_t>(targetOffset % kBufferBytes);
  nextTargetOffset_ = targetOffset;
  return S_OK;
}

// The block goes to the writer, and the buffer of the block it wrote
// before takes the next one; a failure of that earlier write shows here.
HRESULT SampleCopier::WriteBuffered() {
  CopyRun();
  if (buffered_ == 0) return S_OK;
  const HRESULT written = writer_.Wait();
  if (FAILED(written)) return Fail(FailedSide::kTarget, written);
  buffer_.Swap(writing_);
  const HRESULT started = writer_.Start(writing_.Data(), buffered_);
  if (FAILED(started)) return Fail(FailedSide::kTarget, started);
  buffered_ = 0;
  blockBytes_ = kBufferBytes;
  return S_OK;
}

// A window is about to be read anew: the run it may hold goes first.
HRESULT SampleCopier::StageChunkAnew(uint64_t sourceOffset, uint32_t size, const uint8_t** bytes) {
  CopyRun();
  const HRESULT fetched = source_.Fetch(sourceOffset, size, bytes);
  if (FAILED(fetched)) return FailReading(fetched);
  return S_OK;
}

HRESULT SampleCopier::CopyStagedInPieces(const uint8_t* bytes, uint32_t size, uint64_t* targetOffset) {
  RETURN_IF_FAILED(failure_);
  *targetOffset = nextTargetOffset_;
  CopyRun();
  for (uint32_t done = 0; done < size;) {
    if (buffered_ == blockBytes_) RETURN_IF_FAILED(WriteBuffered());
    const uint32_t piece = std::min(size - done, blockBytes_ - buffered_);
    std::memcpy(buffer_.Data() + buffered_, bytes + done, piece);
    buffered_ += piece;
    done += piece;
  }
  nextTargetOffset_ += size;
  return S_OK;
}

HRESULT SampleCopier::CopySample(uint64_t sourceOffset, uint32_t size, uint64_t* targetOffset) {
  RETURN_IF_FAILED(failure_);
  *targetOffset = nextTargetOffset_;
  CopyRun();
  // A sample larger than the buffer passes through it in pieces.
  for (uint32_t done = 0; done < size;) {
    if (buffered_ == blockBytes_) RETURN_IF_FAILED(WriteBuffered());
    const uint32_t piece = std::min(size - done, blockBytes_ - buffered_);
    const HRESULT read = source_.ReadAt(sourceOffset + done, buffer_.Data() + buffered_, piece);
    if (FAILED(read)) return FailReading(read);
    buffered_ += piece;
    done += piece;
  }
  nextTargetOffset_ += size;
  return S_OK;
}

HRESULT SampleCopier::Finish() {
  RETURN_IF_FAILED(failure_);
  RETURN_IF_FAILED(WriteBuffered());
  const HRESULT written = writer_.Wait();
  return FAILED(written) ? Fail(FailedSide::kTarget, written) : S_OK;
}
