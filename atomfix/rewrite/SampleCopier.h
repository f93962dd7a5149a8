// Copies samples from the source file to consecutive bytes of the target.
#pragma once

#include <cstdint>
#include <cstring>

#include "atomfix/rewrite/BackgroundBlockWriter.h"
#include "atomfix/rewrite/SourceReadAhead.h"
#include "common/File.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"
#include "platform/Win32.h"

// Samples go to the target one after another from a start offset, gathered
// in one bounded buffer and written in large blocks: a sample is read from
// the source straight into the buffer, so its bytes are copied once in
// memory, and the memory used does not grow with the file. A full buffer
// is written on a thread of its own while a second one takes the next
// block, so reading and writing go on side by side.
//
// Both files stay owned by the caller and must stay open while copying.
// After a failure every later call returns the same failure, and Failure()
// tells which side failed, for the message.
class SampleCopier {
 public:
  // Large enough that writes cost few calls (larger measured no faster);
  // with the block being written and the two read-ahead windows the copy
  // holds about 4 MiB.
  static constexpr uint32_t kBufferBytes = 1024 * 1024;

  enum class FailedSide { kNone, kSource, kSampleOutsideSource, kTarget };

  SampleCopier(File& source, File& target) : source_(source), target_(target) {}
  SampleCopier(const SampleCopier&) = delete;
  SampleCopier& operator=(const SampleCopier&) = delete;

  // Allocates the buffers (E_OUTOFMEMORY), learns the source's size and
  // places the target at targetOffset, where the first sample goes.
  [[nodiscard]] HRESULT Begin(uint64_t targetOffset);
  // Appends the size bytes at sourceOffset; *targetOffset receives the
  // offset they get in the target. A sample outside the source, or a source
  // that ends before it, gives 0x80420065.
  [[nodiscard]] HRESULT CopySample(uint64_t sourceOffset, uint32_t size, uint64_t* targetOffset);

  // Small samples (sound, and the picture of a small frame) would cost a
  // read each and, read between the other track's samples, a seek back and
  // forth. A chunk of them is staged instead: StageChunk gives its bytes,
  // served from the read-ahead windows, and its samples are appended from
  // there with CopyStaged. Large samples go straight from the source to the
  // copy buffer, which saves copying them twice.
  static constexpr uint64_t kMaxStagedSampleBytes = 16 * 1024;  // on average
  static bool ShouldStage(uint64_t chunkBytes, uint32_t sampleCount) {
    return chunkBytes > 0 && chunkBytes <= SourceReadAhead::kWindowBytes &&
           chunkBytes <= sampleCount * kMaxStagedSampleBytes;
  }
  // The chunks are staged in pairs, one of each track, whose bytes stay in
  // place until the next pair begins.
  void BeginChunkPair() { source_.BeginPair(); }
  // Inline where a window holds the chunk, as Fetch.
  [[nodiscard]] HRESULT StageChunk(uint64_t sourceOffset, uint32_t size, const uint8_t** bytes) {
    RETURN_IF_FAILED(failure_);
    if (!source_.Holds(sourceOffset, size)) return StageChunkAnew(sourceOffset, size, bytes);
    return source_.Fetch(sourceOffset, size, bytes);  // served from a window: cannot fail
  }
  // Inline for the usual sample, which fits the buffer's room: a file of
  // small samples passes here hundreds of thousands of times. Its place in
  // the buffer is taken at once, its bytes copied with those of the samples
  // that follow it in the source (a muxer lays a pair's chunks side by side,
  // much as the copy interleaves them): one copy for a run of samples.
  [[nodiscard]] HRESULT CopyStaged(const uint8_t* bytes, uint32_t size, uint64_t* targetOffset) {
    if (failure_ != S_OK || size > blockBytes_ - buffered_)
      return CopyStagedInPieces(bytes, size, targetOffset);
    // A run goes on where both its source bytes and its place continue.
    if (bytes != runEnd_ || runPlace_ + static_cast<uint32_t>(runEnd_ - runStart_) != buffered_) {
      CopyRun();
      runStart_ = bytes;
      runPlace_ = buffered_;
    }
    runEnd_ = bytes + size;
    buffered_ += size;
    *targetOffset = nextTargetOffset_;
    nextTargetOffset_ += size;
    return S_OK;
  }
  // Writes what is buffered and waits until every block is written: only
  // then is a failure of the target known for sure.
  [[nodiscard]] HRESULT Finish();

  uint64_t BytesCopied() const { return nextTargetOffset_ - firstTargetOffset_; }
  FailedSide Failure() const { return failedSide_; }

 private:
  // The run's bytes into the place taken for them; before the buffer is
  // written and before a window that holds them is read anew.
  void CopyRun() {
    if (runEnd_ != runStart_)
      std::memcpy(buffer_.Data() + runPlace_, runStart_, static_cast<size_t>(runEnd_ - runStart_));
    runStart_ = runEnd_ = nullptr;
  }
  [[nodiscard]] HRESULT StageChunkAnew(uint64_t sourceOffset, uint32_t size, const uint8_t** bytes);
  [[nodiscard]] HRESULT CopyStagedInPieces(const uint8_t* bytes, uint32_t size, uint64_t* targetOffset);
  [[nodiscard]] HRESULT WriteBuffered();
  [[nodiscard]] HRESULT Fail(FailedSide side, HRESULT result);
  [[nodiscard]] HRESULT FailReading(HRESULT result);

  SourceReadAhead source_;
  File& target_;
  MemoryBuffer buffer_;   // the block being gathered
  MemoryBuffer writing_;  // the block the writer may still be writing
  uint32_t buffered_ = 0;
  // What the block being gathered may hold: the first one ends where the
  // target's offsets reach a multiple of kBufferBytes, so every later write
  // begins there. Writes that begin and end inside pages cost ext4 half as
  // much again as the copy itself.
  uint32_t blockBytes_ = kBufferBytes;
  // Staged bytes whose place in the buffer is taken but which are not yet
  // copied there: [runStart_, runEnd_) of a window, to runPlace_.
  const uint8_t* runStart_ = nullptr;
  const uint8_t* runEnd_ = nullptr;
  uint32_t runPlace_ = 0;
  uint64_t firstTargetOffset_ = 0;
  uint64_t nextTargetOffset_ = 0;
  HRESULT failure_ = S_OK;
  FailedSide failedSide_ = FailedSide::kNone;
  // Last, so it ends, and its block in flight is written, before the
  // buffers go.
  BackgroundBlockWriter writer_{target_};
};
