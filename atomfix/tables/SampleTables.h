// Typed views of a track's sample tables (ISO/IEC 14496-12 8.6.1.2 'stts',
// 8.6.1.3 'ctts', 8.6.6 'elst', 8.7.3 'stsz', 8.7.4 'stsc', 8.7.5 'stco' and
// 'co64').
//
// A view is opened once over its atom's bytes: Open checks the header and
// that every entry the table's count announces lies inside the atom, and
// returns false (leaving the view empty) otherwise. After a successful Open
// the accessors read entries without further checks; an index must be below
// the count it belongs to. The atom's buffer must outlive the view and keep
// its bytes while the view is used (the rewrite gives rebuilt tables new
// buffers for that reason).
#pragma once

#include <cstdint>

#include "atomfix/tree/Atom.h"
#include "common/ByteReader.h"

// A big-endian load from bytes that Open has found inside the atom.
inline uint32_t LoadTableU32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The entries of a table: count entries of entryBytes each.
class TableEntries {
 public:
  uint32_t Count() const { return count_; }

 protected:
  // The count at countOffset, then the entries from entriesStart.
  bool OpenEntries(const Atom* atom, uint64_t countOffset, uint64_t entriesStart, uint64_t entryBytes);
  // Field bytes from fieldOffset within entry number entry.
  uint32_t U32(uint64_t entry, uint64_t fieldOffset) const {
    return LoadTableU32(entries_ + entry * entryBytes_ + fieldOffset);
  }
  uint64_t U64(uint64_t entry, uint64_t fieldOffset) const {
    return uint64_t{U32(entry, fieldOffset)} << 32 | U32(entry, fieldOffset + 4);
  }
  // The version byte of the full box.
  uint8_t version_ = 0;
  const uint8_t* entries_ = nullptr;
  uint64_t entryBytes_ = 0;
  uint32_t count_ = 0;
};

// 'stsz': a size per sample, or one fixed size for all of them.
class SampleSizeTable {
 public:
  bool Open(const Atom* stsz);
  uint32_t SampleCount() const { return sampleCount_; }
  // 0 when the sizes are listed.
  uint32_t FixedSize() const { return fixedSize_; }
  uint32_t SizeOf(uint32_t sample) const {
    return fixedSize_ != 0 ? fixedSize_ : LoadTableU32(sizes_ + 4 * uint64_t{sample});
  }
  // All samples together, summed in 64 bits. Summed when first asked: most
  // who open the table (the search for the tracks, the verdict's walks)
  // never ask, and a long file lists hundreds of thousands of sizes.
  uint64_t TotalBytes() const {
    if (!totalKnown_) {
      totalBytes_ = SumSizes();
      totalKnown_ = true;
    }
    return totalBytes_;
  }
  // The listed sizes of count samples from first, big-endian in place;
  // empty with a fixed size. first + count must not pass SampleCount().
  // Inline: the walk asks for it once per chunk.
  ByteReader Sizes(uint32_t first, uint32_t count) const {
    if (fixedSize_ != 0) return ByteReader();
    return ByteReader(sizes_ + 4 * uint64_t{first}, 4 * uint64_t{count});
  }

 private:
  uint64_t SumSizes() const;

  const uint8_t* sizes_ = nullptr;
  uint32_t sampleCount_ = 0;
  uint32_t fixedSize_ = 0;
  mutable uint64_t totalBytes_ = 0;
  mutable bool totalKnown_ = false;
};

// 'stco' (32-bit offsets) or 'co64' (64-bit offsets), by the atom's type.
class ChunkOffsetTable : public TableEntries {
 public:
  bool Open(const Atom* chunkOffsets);
  uint64_t OffsetOf(uint32_t chunk) const { return entryBytes_ == 8 ? U64(chunk, 0) : U32(chunk, 0); }
};

// 'stsc': runs of chunks with the same number of samples.
class SampleToChunkTable : public TableEntries {
 public:
  bool Open(const Atom* stsc);
  uint32_t FirstChunk(uint32_t entry) const { return U32(entry, 0); }  // 1-based
  uint32_t SamplesPerChunk(uint32_t entry) const { return U32(entry, 4); }
  uint32_t DescriptionIndex(uint32_t entry) const { return U32(entry, 8); }
};

// 'stts': runs of samples with the same duration.
class TimeToSampleTable : public TableEntries {
 public:
  bool Open(const Atom* stts);
  uint32_t SampleCount(uint32_t entry) const { return U32(entry, 0); }
  uint32_t Delta(uint32_t entry) const { return U32(entry, 4); }
  // Over all entries, in 64 bits: the samples described, and their
  // durations together in the media timescale.
  uint64_t TotalSamples() const { return totalSamples_; }
  uint64_t TotalDuration() const { return totalDuration_; }

 private:
  uint64_t totalSamples_ = 0;
  uint64_t totalDuration_ = 0;
};

// 'ctts': runs of samples with the same composition offset.
class CompositionOffsetTable : public TableEntries {
 public:
  bool Open(const Atom* ctts);
  uint8_t Version() const { return version_; }
  uint32_t SampleCount(uint32_t entry) const { return U32(entry, 0); }
  // Signed in both versions: version 0 declares the field unsigned, but
  // QuickTime writes negative offsets there and every player reads them
  // signed.
  int32_t Offset(uint32_t entry) const { return static_cast<int32_t>(U32(entry, 4)); }
};

// 'elst': the edits that place the media on the movie's time line.
class EditListTable : public TableEntries {
 public:
  bool Open(const Atom* elst);
  // In the movie timescale.
  uint64_t SegmentDuration(uint32_t entry) const { return version_ == 1 ? U64(entry, 0) : U32(entry, 0); }
  // In the media timescale; -1 marks an empty edit (nothing is shown).
  int64_t MediaTime(uint32_t entry) const {
    return version_ == 1 ? static_cast<int64_t>(U64(entry, 8)) : int64_t{static_cast<int32_t>(U32(entry, 4))};
  }
};
