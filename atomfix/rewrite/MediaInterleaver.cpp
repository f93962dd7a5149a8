#include "atomfix/rewrite/MediaInterleaver.h"

#include <algorithm>

#include "atomfix/tree/AtomRebuild.h"
#include "atomfix/tree/AtomView.h"
#include "atomfix/rewrite/SampleCopier.h"
#include "common/ByteWriter.h"
#include "common/File.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"

namespace {

constexpr uint64_t kChunkOffsetsStart = 16;

// One chunk per sample: a chunk-offset table ('stco': the output stays
// below 4 GiB) with a zero entry for each sample, filled in as the samples
// are copied, and a sample-to-chunk table of the single entry "one sample
// per chunk", keeping the sample description of the old first entry. The
// walkers go on reading the old tables, whose buffers stay as they were.
void RebuildChunkTables(AtomTree& tree, const TrackTables& tables, uint32_t sampleCount) {
  const SampleToChunkTable& runs = tables.sampleToChunk;
  const uint32_t descriptionIndex = runs.Count() > 0 ? runs.DescriptionIndex(0) : 0;
  RebuildAtom(tree, tables.chunkOffsetsAtom, MakeFourCC("stco"), [&](ByteWriter& w) {
    w.WriteU32(0);  // version, flags
    w.WriteU32(sampleCount);
    w.WriteZeros(4 * uint64_t{sampleCount});
  });
  RebuildAtom(tree, tables.sampleToChunkAtom, 0, [&](ByteWriter& w) {
    w.WriteU32(0);  // version, flags
    w.WriteU32(1);  // one entry:
    w.WriteU32(1);  // first chunk,
    w.WriteU32(1);  // samples per chunk,
    w.WriteU32(descriptionIndex);
  });
}

// The size the fix-up will give the atom: containers are their header plus
// their children. Nothing is printed or changed.
uint64_t FinalAtomSize(const Atom* atom) {
  if (atom->FirstChild == nullptr) return atom->Size;
  uint64_t children = 0;
  for (const Atom* child = atom->FirstChild; child != nullptr; child = child->Next)
    children += FinalAtomSize(child);
  return ContainerSize(*atom, children);
}

// Where the first sample goes: right behind the header of the first 'mdat',
// with every table already at its final size, so the chunk offsets are right
// whether 'moov' comes before 'mdat' or after it.
uint64_t DataOffset(const Atom* first) {
  uint64_t offset = 8;
  for (const Atom* atom = first; atom != nullptr && atom->Type != MakeFourCC("mdat"); atom = atom->Next) {
    offset += FinalAtomSize(atom);
  }
  return offset;
}

// One track being copied: its walker over the source tables, the chunk in
// hand and the next entry of its new chunk-offset table.
struct TrackCopy {
  ChunkWalker walker;
  const SampleSizeTable* sizes = nullptr;  // the source's, which the walker reads too
  ChunkInfo chunk;
  uint32_t nextInChunk = 0;
  uint64_t sourceOffset = 0;  // of the chunk's next sample
  bool active = true;
  const uint8_t* staged = nullptr;  // the chunk's bytes, when they were read whole
  // The rebuilt 'stco', whose entries are filled in sample by sample.
  uint8_t* chunkOffsets = nullptr;
  uint64_t chunkOffsetsSize = 0;
  uint32_t samplesCopied = 0;

  // After the track's chunk-offset atom was rebuilt: its buffer is the
  // tree's, written here, while the views of tables read the old one.
  void Init(const TrackTables& tables) {
    walker = WalkChunks(tables);
    sizes = &tables.sampleSizes;
    MemoryBuffer* rebuilt = tables.chunkOffsetsAtom->Buffer;
    chunkOffsets = rebuilt->Data();
    chunkOffsetsSize = std::min<uint64_t>(tables.chunkOffsetsAtom->Size, rebuilt->Capacity());
  }

  bool HasSample() const { return nextInChunk < chunk.sampleCount; }

  // S_OK with a chunk in hand (possibly empty), S_FALSE at the end.
  HRESULT NextChunk() {
    // The walker fills every field of a chunk it yields; the end is a chunk
    // without samples.
    chunk.sampleCount = 0;
    chunk.sizeInBytes = 0;
    chunk.offsetInFile = 0;
    nextInChunk = 0;
    staged = nullptr;
    if (!active) return S_FALSE;
    const HRESULT step = walker.NextChunk(&chunk);
    if (step != S_OK) active = false;
    sourceOffset = chunk.offsetInFile;
    return step;
  }

  // A chunk of small samples is read whole. One of zero-size samples has no
  // bytes to read; its samples are copied as nothing and keep their entries.
  HRESULT Stage(SampleCopier& copier) {
    if (!SampleCopier::ShouldStage(chunk.sizeInBytes, chunk.sampleCount)) return S_OK;
    return copier.StageChunk(chunk.offsetInFile, static_cast<uint32_t>(chunk.sizeInBytes), &staged);
  }

  HRESULT CopyNextSample(SampleCopier& copier) {
    // The walk yields chunks whose samples 'stsz' lists.
    const uint32_t size = sizes->SizeOf(chunk.firstSample + nextInChunk);
    uint64_t targetOffset = 0;
    if (staged != nullptr) {
      RETURN_IF_FAILED(copier.CopyStaged(staged + (sourceOffset - chunk.offsetInFile), size, &targetOffset));
    } else {
      RETURN_IF_FAILED(copier.CopySample(sourceOffset, size, &targetOffset));
    }
    // The offsets fit: the checks put the whole 'mdat' below 4 GiB.
    if (!PutU32At(chunkOffsets, chunkOffsetsSize, kChunkOffsetsStart + 4 * uint64_t{samplesCopied},
                  static_cast<uint32_t>(targetOffset))) {
      return kAtomfixMalformedInput;
    }
    sourceOffset += size;
    ++nextInChunk;
    ++samplesCopied;
    return S_OK;
  }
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

// Pairs of chunks, one of each track: video sample, sound sample, video
// sample, ... until the shorter chunk is used up, then the rest of the other.
[[nodiscard]] HRESULT CopyInterleaved(TrackCopy& video, TrackCopy& sound, SampleCopier& copier) {
  while (video.active || sound.active) {
    RETURN_IF_FAILED(video.NextChunk());
    RETURN_IF_FAILED(sound.NextChunk());
    // The pair's chunks are read in the order they lie in the source, so one
    // read-ahead can serve both.
    copier.BeginChunkPair();
    const bool videoFirst = video.chunk.offsetInFile <= sound.chunk.offsetInFile;
    RETURN_IF_FAILED((videoFirst ? video : sound).Stage(copier));
    RETURN_IF_FAILED((videoFirst ? sound : video).Stage(copier));
    while (video.HasSample() || sound.HasSample()) {
      if (video.HasSample()) RETURN_IF_FAILED(video.CopyNextSample(copier));
      if (sound.HasSample()) RETURN_IF_FAILED(sound.CopyNextSample(copier));
    }
  }
  return copier.Finish();
}

}  // namespace

Refusal InterleaveMedia(AtomTree& tree, const RewritePlan& plan, File& source, File& target) {
  const uint32_t videoCount = plan.video.SampleCount();
  const uint32_t soundCount = plan.sound.SampleCount();
  RebuildChunkTables(tree, plan.video.tables, videoCount);
  RebuildChunkTables(tree, plan.sound.tables, soundCount);
  // The walkers read the tables as they came from the source; the rebuilt
  // tables got new buffers.
  TrackCopy video;
  TrackCopy sound;
  video.Init(plan.video.tables);
  sound.Init(plan.sound.tables);

  const uint64_t dataOffset = DataOffset(tree.TopLevelAtoms);
  const uint64_t samplesBytes = uint64_t{plan.video.SamplesSize()} + plan.sound.SamplesSize();
  if (dataOffset + samplesBytes > UINT32_MAX) return Refuse(E_FAIL, kOutputTooLarge);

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
  // The plan made the chunks hold exactly the samples of 'stsz', so this
  // only fails if the tables changed under the walk.
  if (video.samplesCopied != videoCount || sound.samplesCopied != soundCount ||
      copier.BytesCopied() != samplesBytes) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: the sample tables disagree");
  }
  return {};
}
