#include "atomfix/tables/SampleEntries.h"

ByteReader FindEntryBox(const std::vector<uint8_t>& boxes, uint32_t type) {
  ByteReader reader(boxes.data(), boxes.size());
  while (reader.Remaining() >= 8) {
    uint32_t size = 0;
    uint32_t boxType = 0;
    if (!reader.ReadU32(&size) || !reader.ReadFourCC(&boxType) || size < 8 || size - 8 > reader.Remaining()) {
      return ByteReader();
    }
    ByteReader content;
    (void)reader.Child(size - 8, &content);  // fits, as just checked
    if (boxType == type) return content;
  }
  return ByteReader();
}
