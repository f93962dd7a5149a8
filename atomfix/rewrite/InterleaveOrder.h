// The order of the samples in the new 'mdat', followed twice: once to lay
// out the chunk offsets in the tree, once to copy the samples where those
// offsets say. Both walks come from this one definition, so they agree.
#pragma once

#include <cstdint>

#include "atomfix/tables/ChunkWalker.h"
#include "atomfix/tables/TrackTables.h"
#include "common/ResultCodes.h"
#include "platform/Win32.h"

// One track's samples as the source's tables list them, chunk by chunk:
// how many each chunk holds and how large each is, which is all the layout
// needs. The tables are the source's: the walk reads their views, which a
// rebuild of the atoms leaves as they were.
class TrackSamples {
 public:
  explicit TrackSamples(const TrackTables& tables)
      : walker_(WalkChunks(tables)), sizes_(&tables.sampleSizes) {}

  // Whether the walk may yield another chunk.
  bool Active() const { return active_; }
  // S_OK with a chunk in hand (possibly empty), S_FALSE at the end, or the
  // walker's failure when the tables disagree.
  HRESULT NextChunk() {
    inChunk_ = 0;
    return Ended(active_ ? walker_.NextChunkSamples(&inChunk_) : S_FALSE);
  }
  bool HasSample() const { return nextInChunk_ < inChunk_; }
  // The size of the next sample of the chunk in hand (HasSample must be
  // true), which is then taken.
  uint32_t TakeSample() {
    // The walk yields chunks whose samples 'stsz' lists.
    const uint32_t size = sizes_->SizeOf(taken_);
    ++nextInChunk_;
    ++taken_;
    return size;
  }
  // The samples taken so far: the index of the next one in the tables.
  uint32_t Taken() const { return taken_; }

 protected:
  // A step of the walk yielded a chunk of inChunk samples, or ended it.
  HRESULT Ended(HRESULT step) {
    nextInChunk_ = 0;
    if (step != S_OK) active_ = false;
    return step;
  }

  ChunkWalker walker_;
  uint32_t inChunk_ = 0;  // the samples of the chunk in hand

 private:
  const SampleSizeTable* sizes_;
  uint32_t nextInChunk_ = 0;
  uint32_t taken_ = 0;
  bool active_ = true;
};

// Pairs of chunks, the n-th of each track: video sample, sound sample,
// video sample, ... until the shorter chunk is used up, then the rest of
// the other. beginPair() is called once both chunks of a pair are in hand,
// takeSample(track) for each sample in turn, which must take it.
template <typename Track, typename BeginPair, typename TakeSample>
[[nodiscard]] HRESULT WalkInterleaved(Track& video, Track& sound, BeginPair&& beginPair,
                                      TakeSample&& takeSample) {
  while (video.Active() || sound.Active()) {
    RETURN_IF_FAILED(video.NextChunk());
    RETURN_IF_FAILED(sound.NextChunk());
    RETURN_IF_FAILED(beginPair());
    while (video.HasSample() || sound.HasSample()) {
      if (video.HasSample()) RETURN_IF_FAILED(takeSample(video));
      if (sound.HasSample()) RETURN_IF_FAILED(takeSample(sound));
    }
  }
  return S_OK;
}
