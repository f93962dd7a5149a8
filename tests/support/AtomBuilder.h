// Builds MP4 atoms as bytes for tests: the size is filled in from the content,
// or set to a chosen wrong value to make malformed input on purpose.
// Standard library only, so every test folder can use it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Appends big-endian fields and raw bytes to an atom's content.
class AtomBuilder {
 public:
  explicit AtomBuilder(std::string_view type);

  AtomBuilder& U8(uint8_t value);
  AtomBuilder& U16(uint16_t value);
  AtomBuilder& U32(uint32_t value);
  AtomBuilder& U64(uint64_t value);
  // Four characters in file order; shorter text is padded with spaces.
  AtomBuilder& FourCC(std::string_view code);
  AtomBuilder& Append(const Bytes& bytes);
  AtomBuilder& Zeros(size_t count);

  // The atom with its true size in the header.
  Bytes Build() const;
  // The atom with declaredSize in the header, whatever its real length.
  Bytes BuildWithSize(uint32_t declaredSize) const;

 private:
  std::string type_;
  Bytes content_;
};

Bytes Concat(std::initializer_list<Bytes> parts);
// An atom whose content is the given bytes.
Bytes MakeAtom(std::string_view type, const Bytes& content = {});
// A container whose content is its children, in order.
Bytes MakeContainer(std::string_view type, std::initializer_list<Bytes> children);

// Common atoms of the PSP checks, minimal but well-formed as far as the
// analyser reads them.
Bytes MakeFtyp(std::string_view major, std::string_view minorVersion,
               std::initializer_list<std::string_view> brands);
// A uuid atom whose 16-byte UUID begins with the four-letter tag.
Bytes MakeUuid(std::string_view tag, size_t extraContent = 0);
Bytes MakeHdlr(std::string_view handlerType);
// stsd holding one whole sample entry: 'avc1' for "vide", 'mp4a' for "soun".
Bytes MakeSampleDescriptions(std::string_view handlerType);
// QuickTime's version-2 sound description of 16-bit little-endian LPCM, as
// a phone's Live Photo holds it: the version-0 fields hold the
// placeholders 3 channels and 1.0 Hz, the real rate (a 64-bit float) and
// channel count follow.
Bytes MakeVersion2SoundEntry(double rate, uint32_t channels);
// trak { tkhd, [uuid USMT], mdia { mdhd, hdlr, minf { stbl { stsd } } } }
Bytes MakeTrack(std::string_view handlerType, bool withUsmt);
// ftyp MSNV/MSNV, uuid PROF, moov { mvhd, uuid USMT, video trak, sound trak },
// mdat: a tree that passes every PSP rule.
Bytes MakePspCompatibleFile();

// Writes bytes to a file; returns false on any failure.
bool WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace testsupport
