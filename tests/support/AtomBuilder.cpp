/*
 * Builds MP4 atoms in memory from the inside out. A builder gathers big-endian fields in its
 * content, and only building puts the size and type in front, so a child must be finished before
 * it is appended to its parent. The helpers use this to make single atoms, then tracks, and at
 * last a whole small file. Sizes thus follow from the content, while fixed values such as track
 * ids and the 2 s durations have to be kept in step by hand.
 */
#include "tests/support/AtomBuilder.h"

#include <cstring>

#include <fstream>

namespace testsupport {

namespace {

// Four bytes of size and four of type; the size stored in an atom counts these eight too.
constexpr uint32_t kHeaderSize = 8;

void PutU32(Bytes& out, uint32_t value) {
  // Highest byte first: 0x01020304 becomes 01 02 03 04. The shift must be signed, because the loop
  // ends when it drops from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutFourCC(Bytes& out, std::string_view code) {
  // Writes exactly four bytes whatever the length: "ab" gets two spaces, and anything after the
  // fourth character is dropped.
  for (size_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(i < code.size() ? code[i] : ' '));
}

// Unity matrix of movie and track headers.
void PutMatrix(AtomBuilder& atom) {
  const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t value : matrix) atom.U32(value);
}

// The content is 100 bytes, and the header brings it to 108. A duration of 2000 at 1000 ticks a
// second is 2 s.
Bytes MakeMovieHeader() {
  AtomBuilder mvhd("mvhd");
  mvhd.U32(0);           // version 0, flags
  mvhd.U32(0).U32(0);    // creation, modification time
  mvhd.U32(1000);        // timescale
  mvhd.U32(2000);        // duration: 2 s
  mvhd.U32(0x00010000);  // rate 1.0
  mvhd.U16(0x0100);      // volume 1.0
  mvhd.Zeros(10);        // reserved
  PutMatrix(mvhd);
  mvhd.Zeros(24);       // pre-defined
  mvhd.U32(3);          // next track id
  return mvhd.Build();  // 108 bytes
}

Bytes MakeTrackHeader(uint32_t trackId) {
  AtomBuilder tkhd("tkhd");
  tkhd.U32(0x00000003);  // version 0, flags enabled | in movie
  tkhd.U32(0).U32(0);    // creation, modification time
  tkhd.U32(trackId);
  tkhd.U32(0);         // reserved
  // Counted in the movie header's timescale of 1000, not the track's own, so it again means 2 s.
  tkhd.U32(2000);      // duration
  tkhd.Zeros(8);       // reserved
  tkhd.U16(0).U16(0);  // layer, alternate group
  tkhd.U16(0).U16(0);  // volume, reserved
  PutMatrix(tkhd);
  tkhd.U32(0).U32(0);   // width, height
  return tkhd.Build();  // 92 bytes
}

}  // namespace

AtomBuilder::AtomBuilder(std::string_view type) : type_(type) {}

AtomBuilder& AtomBuilder::U8(uint8_t value) {
  content_.push_back(value);
  return *this;
}

AtomBuilder& AtomBuilder::U16(uint16_t value) {
  content_.push_back(static_cast<uint8_t>(value >> 8));
  content_.push_back(static_cast<uint8_t>(value));
  return *this;
}

AtomBuilder& AtomBuilder::U32(uint32_t value) {
  PutU32(content_, value);
  return *this;
}

AtomBuilder& AtomBuilder::U64(uint64_t value) {
  // The upper half goes first, which keeps all eight bytes big-endian.
  PutU32(content_, static_cast<uint32_t>(value >> 32));
  PutU32(content_, static_cast<uint32_t>(value));
  return *this;
}

AtomBuilder& AtomBuilder::FourCC(std::string_view code) {
  PutFourCC(content_, code);
  return *this;
}

AtomBuilder& AtomBuilder::Append(const Bytes& bytes) {
  content_.insert(content_.end(), bytes.begin(), bytes.end());
  return *this;
}

AtomBuilder& AtomBuilder::Zeros(size_t count) {
  content_.insert(content_.end(), count, 0);
  return *this;
}

Bytes AtomBuilder::Build() const {
  // The stored size has 32 bits, so content and header together must stay below 4 GiB.
  return BuildWithSize(static_cast<uint32_t>(content_.size() + kHeaderSize));
}

// Only the size field follows declaredSize; the content is still written in full. The builder is
// unchanged, so it can give a correct and a malformed atom from the same content.
Bytes AtomBuilder::BuildWithSize(uint32_t declaredSize) const {
  Bytes out;
  out.reserve(content_.size() + kHeaderSize);
  PutU32(out, declaredSize);
  PutFourCC(out, type_);
  out.insert(out.end(), content_.begin(), content_.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes MakeAtom(std::string_view type, const Bytes& content) {
  return AtomBuilder(type).Append(content).Build();
}

Bytes MakeContainer(std::string_view type, std::initializer_list<Bytes> children) {
  return MakeAtom(type, Concat(children));
}

Bytes MakeFtyp(std::string_view major, std::string_view minorVersion,
               std::initializer_list<std::string_view> brands) {
  AtomBuilder ftyp("ftyp");
  // The minor version is written as text: "0000" gives four '0' characters, not the number zero.
  ftyp.FourCC(major).FourCC(minorVersion);
  for (std::string_view brand : brands) ftyp.FourCC(brand);
  return ftyp.Build();
}

Bytes MakeUuid(std::string_view tag, size_t extraContent) {
  AtomBuilder uuid("uuid");
  // Tag and zeros make up the 16-byte UUID, so the atom has 24 bytes plus extraContent;
  // MakeUuid("PROF", 4) has 28.
  uuid.FourCC(tag).Zeros(12);  // the other twelve UUID bytes
  uuid.Zeros(extraContent);
  return uuid.Build();
}

Bytes MakeHdlr(std::string_view handlerType) {
  AtomBuilder hdlr("hdlr");
  hdlr.U32(0);               // version, flags
  hdlr.U32(0);               // pre-defined
  hdlr.FourCC(handlerType);  // bytes 16..19 of the atom
  hdlr.Zeros(12);            // reserved
  hdlr.U8(0);                // empty name
  return hdlr.Build();
}

// mdhd version 0: 1000 ticks a second, 2 s.
Bytes MakeMediaHeader() {
  AtomBuilder mdhd("mdhd");
  mdhd.U32(0);               // version 0, flags
  mdhd.U32(0).U32(0);        // creation, modification time
  mdhd.U32(1000).U32(2000);  // timescale, duration
  mdhd.U16(0x55C4).U16(0);   // language und, pre-defined
  return mdhd.Build();       // 32 bytes
}

// stsd of one whole sample entry of the handler's usual coding.
Bytes MakeSampleDescriptions(std::string_view handlerType) {
  // Any handler other than "soun" gets the video entry.
  AtomBuilder entry(handlerType == "soun" ? "mp4a" : "avc1");
  entry.Zeros(6).U16(1);  // reserved, data reference index
  return AtomBuilder("stsd").U32(0).U32(1).Append(entry.Build()).Build();
}

Bytes MakeVersion2SoundEntry(double rate, uint32_t channels) {
  uint64_t rateBits = 0;
  static_assert(sizeof rate == sizeof rateBits);
  // Copying the bytes is the defined way to get at the bits of a double; U64 then writes them
  // big-endian on any host.
  std::memcpy(&rateBits, &rate, sizeof rateBits);
  AtomBuilder entry("lpcm");
  entry.Zeros(6).U16(1).U16(2).U16(0).U32(0);               // data reference, version 2, revision, vendor
  entry.U16(3).U16(16).U16(0xFFFE).U16(0).U32(0x00010000);  // the placeholders
  // 72 is the length of this whole entry with its header, so it must change if fields are added or
  // removed.
  entry.U32(72).U64(rateBits).U32(channels).U32(0x7F000000);
  // A frame holds one 2-byte sample per channel, hence 2 * channels: 4 bytes for stereo.
  entry.U32(16).U32(0x0C).U32(2 * channels).U32(1);  // 16-bit signed little-endian, a frame a packet
  return entry.Build();
}

Bytes MakeTrack(std::string_view handlerType, bool withUsmt) {
  // Ids differ only between video and any other kind, so a file can hold one track of each. They
  // stay below the next track id of 3 in the movie header.
  const uint32_t trackId = handlerType == "vide" ? 1 : 2;
  Bytes mdia = MakeContainer(
      "mdia", {MakeMediaHeader(), MakeHdlr(handlerType),
               MakeContainer("minf", {MakeContainer("stbl", {MakeSampleDescriptions(handlerType)})})});
  if (withUsmt) return MakeContainer("trak", {MakeTrackHeader(trackId), MakeUuid("USMT"), mdia});
  return MakeContainer("trak", {MakeTrackHeader(trackId), mdia});
}

Bytes MakePspCompatibleFile() {
  return Concat({
      MakeFtyp("MSNV", "0000", {"MSNV", "isom"}),
      MakeUuid("PROF", 4),
      MakeContainer("moov",
                    {MakeMovieHeader(), MakeUuid("USMT"), MakeTrack("vide", true), MakeTrack("soun", true)}),
      MakeAtom("mdat", Bytes(16, 0xAB)),
  });
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  // If the file cannot be opened, the stream is already in a failed state; the write then does
  // nothing and the result is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace testsupport
