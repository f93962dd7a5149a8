/*
 * Prints an atom's type, indented by tabs, as a hex number and as text.
 */
#include "AtomLabel.h"

#include "FourCC.h"

uint32_t AtomTypeNumber(uint32_t type) {
  uint8_t bytes[4];
  FourCCToBytes(type, bytes);
  // The first byte lands lowest: 'mdat' (6d 64 61 74) gives 0x7461646d.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteAtomLabel(std::ostream& out, int tabs, uint32_t type) {
  for (int i = 0; i < tabs; ++i) out << '\t';
  // std::hex sticks to the stream, so decimal is restored for later numbers.
  out << std::hex << AtomTypeNumber(type) << std::dec << " = " << FourCCText(type);
}
