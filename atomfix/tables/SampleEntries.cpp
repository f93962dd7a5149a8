#include "atomfix/tables/SampleEntries.h"

#include <cmath>
#include <cstring>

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

namespace {

constexpr uint16_t kQuickTimeVersion2 = 2;
// In the version-2 extension: the size of the structure, then the rate and
// the channel count.
constexpr uint64_t kVersion2RateOffset = 4;
constexpr uint64_t kVersion2ChannelsOffset = 12;

// A rate a stream can have: a whole number of hertz once rounded, and not
// the NaN or the infinity a damaged field may hold.
uint32_t RateFromFloat(double rate) {
  if (!std::isfinite(rate) || rate < 0.5 || rate >= static_cast<double>(UINT32_MAX)) return 0;
  return static_cast<uint32_t>(std::llround(rate));
}

}  // namespace

SoundFormat ReadSoundFormat(const AudioSampleEntry& entry) {
  SoundFormat format;
  if (entry.version != kQuickTimeVersion2) {
    format.channels = entry.channelCount;
    format.sampleRate = entry.sampleRate >> 16;
    return format;
  }
  const ByteReader extension(entry.extension.data(), entry.extension.size());
  uint64_t rateBits = 0;
  uint32_t channels = 0;
  if (!extension.ReadU64At(kVersion2RateOffset, &rateBits) ||
      !extension.ReadU32At(kVersion2ChannelsOffset, &channels)) {
    return format;
  }
  double rate = 0;
  static_assert(sizeof rate == sizeof rateBits);
  std::memcpy(&rate, &rateBits, sizeof rate);
  format.sampleRate = RateFromFloat(rate);
  format.channels = channels;
  return format;
}
