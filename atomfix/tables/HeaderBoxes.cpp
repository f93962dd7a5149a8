/*
 * Carries box fields between bytes and variables, in the direction the walk was built for, and
 * lists the entries of an 'stsd' atom. Once a step fails, ok_ stays false and later steps do
 * nothing, so a caller can run a whole field list and test Ok() once at the end.
 */
#include "atomfix/tables/HeaderBoxes.h"

void BoxFields::U8(uint8_t& value) {
  if (!ok_) return;
  ok_ = Reading() ? reader_.ReadU8(&value) : writer_->WriteU8(value);
}

void BoxFields::U16(uint16_t& value) {
  if (!ok_) return;
  ok_ = Reading() ? reader_.ReadU16(&value) : writer_->WriteU16(value);
}

void BoxFields::U24(uint32_t& value) {
  if (!ok_) return;
  ok_ = Reading() ? reader_.ReadU24(&value) : writer_->WriteU24(value);
}

void BoxFields::U32(uint32_t& value) {
  if (!ok_) return;
  ok_ = Reading() ? reader_.ReadU32(&value) : writer_->WriteU32(value);
}

void BoxFields::U32Raw(uint32_t& code) {
  if (!ok_) return;
  ok_ = Reading() ? reader_.ReadFourCC(&code) : writer_->WriteFourCC(code);
}

void BoxFields::Time(uint64_t& value, uint8_t version) {
  if (!ok_) return;
  if (version == 1) {
    ok_ = Reading() ? reader_.ReadU64(&value) : writer_->WriteU64(value);
    return;
  }
  if (!Reading()) {
    ok_ = writer_->WriteU32(static_cast<uint32_t>(value));
    return;
  }
  // Read aside because the field is 64 bits wide; value is set only after the read succeeds.
  uint32_t narrow = 0;
  ok_ = reader_.ReadU32(&narrow);
  if (ok_) value = narrow;
}

void BoxFields::Bytes(std::vector<uint8_t>& bytes, uint64_t count) {
  if (!ok_) return;
  // Writing goes by the vector's own length and ignores count.
  if (!Reading()) {
    ok_ = writer_->WriteBytes(bytes.data(), bytes.size());
    return;
  }
  const uint8_t* at = nullptr;
  ok_ = reader_.ReadPointer(count, &at);
  if (ok_) bytes.assign(at, at + count);
}

void BoxFields::Rest(std::vector<uint8_t>& bytes) {
  Bytes(bytes, Reading() ? reader_.Remaining() : bytes.size());
}

DescriptionFault OpenSampleDescriptions(const Atom* stsd, SampleDescriptionTable* table) {
  static constexpr uint64_t kCountOffset = 12;
  static constexpr uint64_t kEntriesStart = 16;
  static constexpr uint32_t kEntryHeaderBytes = 8;
  table->entries.clear();
  if (stsd == nullptr) return DescriptionFault::kMissing;
  const ByteReader bytes = AtomBytes(*stsd);
  uint32_t count = 0;
  if (!bytes.ReadU32At(kCountOffset, &count) || count == 0) return DescriptionFault::kNoEntries;
  uint64_t at = kEntriesStart;
  for (uint32_t i = 0; i < count; ++i) {
    SampleEntry entry;
    // The reads come first: once they succeed, at lies inside the atom and Size() - at cannot
    // wrap. With 200 bytes and a first entry of 100 at 16, the second starts at 116 and may take
    // at most 84. A size below 8 could not cover its own header, and 0 would never move at on.
    if (!bytes.ReadU32At(at, &entry.size) || !bytes.ReadFourCCAt(at + 4, &entry.type) ||
        entry.size < kEntryHeaderBytes || entry.size > bytes.Size() - at) {
      // Drops the entries already gathered, so a caller gets all of them or none.
      table->entries.clear();
      return DescriptionFault::kDamagedEntry;
    }
    entry.offset = at;
    table->entries.push_back(entry);
    at += entry.size;
  }
  return DescriptionFault::kNone;
}
