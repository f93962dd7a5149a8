// Four-character codes (atom types, brands, uuid tags) and the checked
// room-for-N-entries computation.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

// Codes are kept as the four bytes in file order inside a uint32_t, compared
// as whole values: MakeFourCC("moov") == 0x766F6F6D on little-endian.
constexpr uint32_t MakeFourCC(const char (&s)[5]) {
  const uint32_t b0 = static_cast<uint8_t>(s[0]);
  const uint32_t b1 = static_cast<uint8_t>(s[1]);
  const uint32_t b2 = static_cast<uint8_t>(s[2]);
  const uint32_t b3 = static_cast<uint8_t>(s[3]);
  if constexpr (std::endian::native == std::endian::little) {
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
  } else {
    return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
  }
}

// The code of four bytes in file order, and back.
inline uint32_t FourCCFromBytes(const uint8_t* bytes) {
  uint32_t code;
  std::memcpy(&code, bytes, 4);
  return code;
}
inline void FourCCToBytes(uint32_t code, uint8_t* bytes) { std::memcpy(bytes, &code, 4); }

// The four characters of a code, in file order.
inline std::string FourCCText(uint32_t code) {
  char text[4];
  std::memcpy(text, &code, 4);
  return std::string(text, 4);
}

// Whether count entries of entrySize bytes fit in bytesLeft. Never
// overflows: an entry count of 0x80000001 from a damaged file gives false
// instead of a wrapped product.
constexpr bool HasRoomForEntries(uint64_t count, uint64_t entrySize, uint64_t bytesLeft) {
  return entrySize == 0 || count <= bytesLeft / entrySize;
}
