// Typed views of the header boxes the verdict and the rewrite read: 'mvhd',
// 'tkhd', 'mdhd', 'hdlr' (ISO/IEC 14496-12 8.2.2, 8.3.2, 8.4.2, 8.4.3) and
// the sample descriptions of 'stsd' (8.5.2).
//
// Each box lists its fields once, in Fields(), for both directions: parsing
// walks the list over the atom's bytes and refuses a box too short for its
// version's fields or of a version other than 0 and 1; writing walks the
// same list into the self-sizing atom writer, so a box comes out as it was
// read but for the fields the rewrite changed. Bytes no rule reads (matrix,
// volume, reserved words, what follows the last field) are kept as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "atomfix/tree/Atom.h"
#include "atomfix/tree/AtomRebuild.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/FourCC.h"

// One walk over a box's fields after its 8-byte header: reading from a
// view, or writing to a writer. A read that runs out of bytes makes the walk
// fail and leaves the field as it was.
class BoxFields {
 public:
  explicit BoxFields(ByteReader content) : reader_(content) {}
  explicit BoxFields(ByteWriter& writer) : writer_(&writer) {}

  bool Reading() const { return writer_ == nullptr; }
  bool Ok() const { return ok_; }

  void U8(uint8_t& value);
  void U16(uint16_t& value);
  void U24(uint32_t& value);
  void U32(uint32_t& value);
  void FourCC(uint32_t& code) { U32Raw(code); }
  // 32 bits in version 0 (cut to 32 bits when written), 64 in version 1.
  void Time(uint64_t& value, uint8_t version);
  // Exactly count bytes, kept as they are.
  void Bytes(std::vector<uint8_t>& bytes, uint64_t count);
  // Whatever follows, up to the end of the box.
  void Rest(std::vector<uint8_t>& bytes);

 private:
  void U32Raw(uint32_t& code);

  ByteReader reader_;
  ByteWriter* writer_ = nullptr;
  bool ok_ = true;
};

// What parsing a header box found.
enum class HeaderFault { kNone, kMissing, kShort, kVersion };

// The version and flags that start every full box.
struct FullBoxStart {
  uint8_t version = 0;
  uint32_t flags = 0;
  void Fields(BoxFields& f) {
    f.U8(version);
    f.U24(flags);
  }
};

// The times that 'mvhd' and 'mdhd' open with, 64 bits wide in version 1.
struct HeaderTimes {
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  void Fields(BoxFields& f, uint8_t version) {
    f.Time(creationTime, version);
    f.Time(modificationTime, version);
    f.U32(timescale);
    f.Time(duration, version);
  }
};

struct MovieHeaderBox {
  static constexpr uint32_t kType = MakeFourCC("mvhd");
  FullBoxStart start;
  HeaderTimes times;
  std::vector<uint8_t> presentation;  // rate, volume, reserved, matrix, pre-defined
  uint32_t nextTrackId = 0;
  std::vector<uint8_t> rest;

  void Fields(BoxFields& f) {
    start.Fields(f);
    times.Fields(f, start.version);
    f.Bytes(presentation, 76);
    f.U32(nextTrackId);
    f.Rest(rest);
  }
  bool WideDuration() const { return start.version == 1; }
};

struct TrackHeaderBox {
  static constexpr uint32_t kType = MakeFourCC("tkhd");
  static constexpr uint32_t kEnabled = 1;  // flag: a player plays the track
  FullBoxStart start;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t trackId = 0;
  uint32_t reserved = 0;
  uint64_t duration = 0;
  std::vector<uint8_t> presentation;  // reserved, layer, group, volume, matrix
  uint32_t width = 0;                 // 16.16
  uint32_t height = 0;                // 16.16
  std::vector<uint8_t> rest;

  void Fields(BoxFields& f) {
    start.Fields(f);
    f.Time(creationTime, start.version);
    f.Time(modificationTime, start.version);
    f.U32(trackId);
    f.U32(reserved);
    f.Time(duration, start.version);
    f.Bytes(presentation, 52);
    f.U32(width);
    f.U32(height);
    f.Rest(rest);
  }
  bool WideDuration() const { return start.version == 1; }
  bool Enabled() const { return (start.flags & kEnabled) != 0; }
};

struct MediaHeaderBox {
  static constexpr uint32_t kType = MakeFourCC("mdhd");
  FullBoxStart start;
  HeaderTimes times;
  uint32_t language = 0;  // packed language and the pre-defined word
  std::vector<uint8_t> rest;

  void Fields(BoxFields& f) {
    start.Fields(f);
    times.Fields(f, start.version);
    f.U32(language);
    f.Rest(rest);
  }
  bool WideDuration() const { return start.version == 1; }
};

struct HandlerBox {
  static constexpr uint32_t kType = MakeFourCC("hdlr");
  FullBoxStart start;
  uint32_t preDefined = 0;
  uint32_t handlerType = 0;
  std::vector<uint8_t> reserved;
  std::vector<uint8_t> name;  // to the end of the box

  void Fields(BoxFields& f) {
    start.Fields(f);
    f.U32(preDefined);
    f.FourCC(handlerType);
    f.Bytes(reserved, 12);
    f.Rest(name);
  }
};

// Parses the atom's bytes into box; kMissing for no atom.
template <typename Box>
HeaderFault ParseHeaderBox(const Atom* atom, Box* box) {
  if (atom == nullptr) return HeaderFault::kMissing;
  const ByteReader bytes = AtomBytes(*atom);
  uint8_t version = 0;
  if (!bytes.ReadU8At(8, &version)) return HeaderFault::kShort;
  if (version > 1) return HeaderFault::kVersion;
  ByteReader content = bytes;
  if (!content.Seek(8)) return HeaderFault::kShort;
  BoxFields fields(content);
  box->Fields(fields);
  return fields.Ok() ? HeaderFault::kNone : HeaderFault::kShort;
}

// Writes box as the whole new content of atom (a new buffer; the atom keeps
// its place), through the self-sizing writer.
template <typename Box>
void WriteHeaderBox(AtomTree& tree, Atom* atom, Box& box) {
  RebuildAtom(tree, atom, Box::kType, [&](ByteWriter& writer) {
    BoxFields fields(writer);
    box.Fields(fields);
  });
}

// One entry of a sample description table: where it lies in the 'stsd' atom.
struct SampleEntry {
  uint32_t type = 0;    // the coding ('avc1', 'mp4a', ...)
  uint64_t offset = 0;  // of its first header byte, from the atom's first byte
  uint32_t size = 0;    // header included
};

// 'stsd': the entries, each a whole box inside the atom.
struct SampleDescriptionTable {
  std::vector<SampleEntry> entries;
};

// What opening an 'stsd' found.
enum class DescriptionFault { kNone, kMissing, kNoEntries, kDamagedEntry };

DescriptionFault OpenSampleDescriptions(const Atom* stsd, SampleDescriptionTable* table);
