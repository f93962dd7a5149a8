#include "atomfix/rewrite/MediaInterleaver.h"

#include "atomfix/rewrite/InterleaveOrder.h"
#include "atomfix/rewrite/MediaLayout.h"
#include "atomfix/rewrite/SampleCopier.h"
#include "common/File.h"
#include "common/ResultCodes.h"

namespace {

// One track being copied: its samples, where the chunk in hand lies in
// the source, and its bytes when they were read whole.
class TrackCopy : public TrackSamples {
 public:
  using TrackSamples::TrackSamples;

  HRESULT NextChunk() {
    // The walker fills every field of a chunk it yields; the end is a chunk
    // without samples.
    chunk_.sampleCount = 0;
    chunk_.sizeInBytes = 0;
    chunk_.offsetInFile = 0;
    staged_ = nullptr;
    const HRESULT step = Ended(Active() ? walker_.NextChunk(&chunk_) : S_FALSE);
    inChunk_ = chunk_.sampleCount;
    sourceOffset_ = chunk_.offsetInFile;
    return step;
  }
  const ChunkInfo& Chunk() const { return chunk_; }

  // A chunk of small samples is read whole. One of zero-size samples has no
  // bytes to read; its samples are copied as nothing.
  HRESULT Stage(SampleCopier& copier) {
    if (!SampleCopier::ShouldStage(chunk_.sizeInBytes, chunk_.sampleCount)) return S_OK;
    return copier.StageChunk(chunk_.offsetInFile, static_cast<uint32_t>(chunk_.sizeInBytes), &staged_);
  }

  // The layout gave the sample the place the copy reaches next.
  HRESULT CopyNextSample(SampleCopier& copier) {
    const uint64_t sourceOffset = sourceOffset_;
    const uint32_t size = TakeSample();
    sourceOffset_ += size;
    uint64_t targetOffset = 0;
    if (staged_ != nullptr)
      return copier.CopyStaged(staged_ + (sourceOffset - chunk_.offsetInFile), size, &targetOffset);
    return copier.CopySample(sourceOffset, size, &targetOffset);
  }

 private:
  ChunkInfo chunk_;
  uint64_t sourceOffset_ = 0;        // of the chunk's next sample
  const uint8_t* staged_ = nullptr;  // the chunk's bytes, when they were read whole
};

[[nodiscard]] Refusal CopyFailure(const SampleCopier& copier, HRESULT result) {
  // Neither file is at fault when the copy's buffers cannot be had.
  if (result == E_OUTOFMEMORY) return Refuse(result, "Out of memory: the samples cannot be copied");
  switch (copier.Failure()) {
    case SampleCopier::FailedSide::kSampleOutsideSource:
      return Refuse(result, "Invalid source: a sample lies outside the source file");
    case SampleCopier::FailedSide::kSource:
      return Refuse(result, "Can't read the samples from the source file");
    case SampleCopier::FailedSide::kTarget:
      return Refuse(result, "Can't write the samples to the output file");
    case SampleCopier::FailedSide::kNone:
      break;
  }
  return Refuse(result, "Invalid source: the sample tables disagree");
}

[[nodiscard]] HRESULT CopyInterleaved(TrackCopy& video, TrackCopy& sound, SampleCopier& copier) {
  RETURN_IF_FAILED(WalkInterleaved(
      video, sound,
      [&] {
        // The pair's chunks are read in the order they lie in the source,
        // so one read-ahead can serve both.
        copier.BeginChunkPair();
        const bool videoFirst = video.Chunk().offsetInFile <= sound.Chunk().offsetInFile;
        RETURN_IF_FAILED((videoFirst ? video : sound).Stage(copier));
        return (videoFirst ? sound : video).Stage(copier);
      },
      [&](TrackCopy& track) { return track.CopyNextSample(copier); }));
  return copier.Finish();
}

}  // namespace

Refusal InterleaveMedia(const AtomTree& tree, const RewritePlan& plan, File& source, File& target) {
  const uint32_t videoCount = plan.video.SampleCount();
  const uint32_t soundCount = plan.sound.SampleCount();
  TrackCopy video(plan.video.tables);
  TrackCopy sound(plan.sound.tables);
  const uint64_t dataOffset = MediaDataStart(tree.TopLevelAtoms);
  const uint64_t samplesBytes = uint64_t{plan.video.SamplesSize()} + plan.sound.SamplesSize();

  // With the space of the header and the samples reserved, the file system
  // allocates the blocks once instead of at every write (a quarter less time
  // for the whole copy on ext4), and a disk too small shows before anything
  // is copied. Anywhere the space cannot be reserved the writes find out.
  const HRESULT reserved = target.ReserveSpace(dataOffset + samplesBytes);
  if (reserved == HRESULT_FROM_WIN32(ERROR_DISK_FULL))
    return Refuse(reserved, "Can't write the samples to the output file");

  SampleCopier copier(source, target);
  HRESULT result = copier.Begin(dataOffset);
  if (SUCCEEDED(result)) result = CopyInterleaved(video, sound, copier);
  if (FAILED(result)) return CopyFailure(copier, result);
  // The layout walked the same tables in the same order, so the samples
  // land where its offsets say unless the tables changed under the walk.
  if (video.Taken() != videoCount || sound.Taken() != soundCount || copier.BytesCopied() != samplesBytes) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: the sample tables disagree");
  }
  return {};
}
