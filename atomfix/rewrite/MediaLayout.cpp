#include "atomfix/rewrite/MediaLayout.h"

#include <algorithm>

#include "atomfix/rewrite/InterleaveOrder.h"
#include "atomfix/tree/AtomRebuild.h"
#include "common/ByteWriter.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"

namespace {

constexpr uint64_t kChunkOffsetsStart = 16;
constexpr uint64_t kSampleToChunkBytes = 28;

// The chunk-offset table with a zero entry for each sample, filled in by
// the walk, and the sample-to-chunk table of its single entry. The walk
// goes on reading the old tables, whose buffers stay as they were.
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

// The bytes of the two rebuilt tables of a track.
uint64_t RebuiltTablesBytes(uint32_t sampleCount) {
  return kChunkOffsetsStart + 4 * uint64_t{sampleCount} + kSampleToChunkBytes;
}

// One track in the walk: its samples and the entries of its rebuilt 'stco'.
class TrackLayout : public TrackSamples {
 public:
  explicit TrackLayout(const TrackTables& tables) : TrackSamples(tables) {
    const Atom& stco = *tables.chunkOffsetsAtom;
    const uint64_t bytes = std::min<uint64_t>(stco.Size, stco.Buffer->Capacity());
    next_ = stco.Buffer->Data() + std::min(bytes, kChunkOffsetsStart);
    end_ = stco.Buffer->Data() + bytes;
  }

  // The next sample goes at position; returns where the one after it goes.
  // The offsets fit: the layout keeps the samples' end below 4 GiB.
  HRESULT Place(uint64_t* position) {
    if (end_ - next_ < 4) return kAtomfixMalformedInput;
    const uint64_t at = *position;
    *position = at + TakeSample();
    StoreBigEndian(next_, at, 4);
    next_ += 4;
    return S_OK;
  }

 private:
  // The next entry of the rebuilt table, whose buffer is the tree's.
  uint8_t* next_;
  uint8_t* end_;
};

}  // namespace

uint64_t MediaDataStart(const Atom* topLevel) {
  uint64_t offset = 8;
  for (const Atom* atom = topLevel; atom != nullptr && atom->Type != MakeFourCC("mdat"); atom = atom->Next) {
    offset += atom->Size;
  }
  return offset;
}

Refusal LayOutMediaData(AtomTree& tree, const RewritePlan& plan) {
  const uint32_t videoCount = plan.video.SampleCount();
  const uint32_t soundCount = plan.sound.SampleCount();
  const uint64_t samplesBytes = uint64_t{plan.video.SamplesSize()} + plan.sound.SamplesSize();
  // The new tables and the samples are all in the output: a source of many
  // tiny samples would otherwise have tables of gigabytes allocated only to
  // be refused (or, behind 'mdat', a 'moov' too large for its size field).
  if (RebuiltTablesBytes(videoCount) + RebuiltTablesBytes(soundCount) + samplesBytes > UINT32_MAX)
    return Refuse(E_FAIL, kOutputTooLarge);
  RebuildChunkTables(tree, plan.video.tables, videoCount);
  RebuildChunkTables(tree, plan.sound.tables, soundCount);
  (void)tree.FixUpAtomSizes(tree.TopLevelAtoms);
  uint64_t position = MediaDataStart(tree.TopLevelAtoms);
  if (position + samplesBytes > UINT32_MAX) return Refuse(E_FAIL, kOutputTooLarge);

  TrackLayout video(plan.video.tables);
  TrackLayout sound(plan.sound.tables);
  const HRESULT walked = WalkInterleaved(
      video, sound, [] { return S_OK; }, [&](TrackLayout& track) { return track.Place(&position); });
  // The plan made the chunks hold exactly the samples of 'stsz', so this
  // only fails if the tables changed under the walk. The last sample ends
  // where 'mdat' does: the verdict on the output takes every sample to lie
  // inside it.
  if (FAILED(walked) || video.Taken() != videoCount || sound.Taken() != soundCount ||
      position != MediaDataStart(tree.TopLevelAtoms) + samplesBytes) {
    return Refuse(kAtomfixMalformedInput, "Invalid source: the sample tables disagree");
  }
  return {};
}
