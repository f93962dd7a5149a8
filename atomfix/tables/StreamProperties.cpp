#include "atomfix/tables/StreamProperties.h"

#include <algorithm>

#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tables/SampleEntries.h"
#include "atomfix/tree/AtomView.h"
#include "common/FourCC.h"

namespace {

using u128 = unsigned __int128;

// numerator / denominator rounded to the nearest, cut to 32 bits; 0 for no
// denominator.
uint32_t RoundedQuotient(u128 numerator, u128 denominator) {
  if (denominator == 0) return 0;
  const u128 quotient = (numerator + denominator / 2) / denominator;
  return quotient > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(quotient);
}

// The samples the timing tables give a time: 'stsz' lists them, and a table
// of several entries may say fewer.
uint32_t TimedSamples(const TrackTables& tables) {
  const uint32_t listed = tables.sampleSizes.SampleCount();
  if (IsConstantRate(tables)) return listed;
  return static_cast<uint32_t>(std::min<uint64_t>(listed, tables.timeToSample.TotalSamples()));
}

// The samples' total duration in the media timescale.
uint64_t TimedDuration(const TrackTables& tables) {
  const TimeToSampleTable& stts = tables.timeToSample;
  uint64_t duration = 0;
  for (uint32_t run = 0; run < stts.Count(); ++run)
    duration += SamplesInTimingRun(tables, run) * stts.Delta(run);
  return duration;
}

// A descriptor's tag and its size, which ISO/IEC 14496-1 writes in 7-bit
// groups (up to four), the top bit saying that another follows.
bool ReadDescriptorHeader(ByteReader& reader, uint8_t* tag, ByteReader* content) {
  if (!reader.ReadU8(tag)) return false;
  uint64_t size = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t byte = 0;
    if (!reader.ReadU8(&byte)) return false;
    size = size << 7 | (byte & 0x7F);
    if ((byte & 0x80) == 0) return reader.Child(size, content);
  }
  return false;
}

// The first descriptor of the tag among those in reader.
bool FindDescriptor(ByteReader reader, uint8_t wanted, ByteReader* content) {
  while (reader.Remaining() > 0) {
    uint8_t tag = 0;
    if (!ReadDescriptorHeader(reader, &tag, content)) return false;
    if (tag == wanted) return true;
  }
  return false;
}

// MPEG-4 Part 2: the profile and level follow the visual object sequence's
// start code 00 00 01 B0.
uint8_t VisualProfileLevel(const StreamDescriptor& descriptor) {
  const uint8_t* info = descriptor.specificInfo;
  for (uint64_t i = 0; i + 4 < descriptor.specificInfoSize; ++i) {
    if (info[i] == 0 && info[i + 1] == 0 && info[i + 2] == 1 && info[i + 3] == 0xB0) return info[i + 4];
  }
  return 0;
}

// The first sample entry of the track's 'stsd', parsed as Entry.
template <typename Entry>
bool ReadFirstEntry(const TrackTables& tables, uint32_t* codec, Entry* entry) {
  const Atom* stsd = FindInMedia(tables.trak, MakeFourCC("stsd"));
  SampleDescriptionTable descriptions;
  if (OpenSampleDescriptions(stsd, &descriptions) != DescriptionFault::kNone) return false;
  *codec = descriptions.entries[0].type;
  return ParseSampleEntry(stsd, descriptions.entries[0], entry);
}

uint32_t RoundedFixedPoint(uint32_t value) { return (value >> 16) + ((value >> 15) & 1); }

// Samples of one fixed size cost nothing to list: 'stsz' may say four
// billion of them in a few bytes (PCM at one sample a tick, or a forged
// file), so they are counted, never walked one by one. A table of listed
// sizes is walked: its entries are in the file.
TrackBitRates FixedSizeBitRates(const TrackTables& tables, uint32_t count) {
  TrackBitRates rates;
  const uint64_t size = tables.sampleSizes.FixedSize();
  const uint32_t timescale = tables.mediaTimescale;
  const TimeToSampleTable& stts = tables.timeToSample;
  // The most samples that start within one second: within a run of equal
  // deltas that is a second's worth of them, or the whole run when shorter;
  // a window across two runs holds about as many as the denser one.
  uint64_t mostSamples = 0;
  uint64_t duration = 0;
  uint64_t left = count;
  for (uint32_t run = 0; run < stts.Count() && left > 0; ++run) {
    const uint64_t inRun = std::min<uint64_t>(SamplesInTimingRun(tables, run), left);
    const uint32_t delta = stts.Delta(run);
    const uint64_t perSecond = delta == 0 ? inRun : (uint64_t{timescale} + delta - 1) / delta;
    mostSamples = std::max(mostSamples, std::min(inRun, perSecond));
    duration += inRun * delta;
    left -= inRun;
  }
  rates.averageKbit = RoundedQuotient(u128{count} * size * 8 * timescale, u128{duration} * 1000);
  rates.maximumKbit = RoundedQuotient(u128{mostSamples} * size * 8, 1000);
  return rates;
}

}  // namespace

TrackBitRates MeasureBitRates(const TrackTables& tables) {
  TrackBitRates rates;
  const uint32_t count = TimedSamples(tables);
  const uint32_t timescale = tables.mediaTimescale;
  if (count == 0 || timescale == 0) return rates;
  const SampleSizeTable& sizes = tables.sampleSizes;
  if (sizes.FixedSize() != 0) return FixedSizeBitRates(tables, count);
  uint64_t windowBytes = 0;
  uint64_t mostBytes = 0;
  uint64_t totalBytes = 0;
  uint64_t duration = 0;
  uint32_t next = 0;  // the first sample not yet in the window
  if (IsConstantRate(tables)) {
    // Equal deltas: a window holds the same number of samples wherever it
    // opens, and the sum slides along the sizes.
    const uint32_t delta = tables.timeToSample.Delta(0);
    const uint64_t held = delta == 0 ? count : (uint64_t{timescale} + delta - 1) / delta;
    // The first window, then each step drops its first sample and takes the
    // one behind its last: one pass over the sizes.
    for (; next < count && next < held; ++next) windowBytes += sizes.SizeOf(next);
    for (uint32_t first = 0; first < count; ++first) {
      mostBytes = std::max(mostBytes, windowBytes);
      windowBytes -= sizes.SizeOf(first);
      if (next < count) windowBytes += sizes.SizeOf(next++);
    }
    totalBytes = sizes.TotalBytes();
    duration = uint64_t{count} * delta;
  } else {
    // The window opens at each sample's decode time in turn and holds
    // every sample that starts less than a second later.
    SampleClock opening(tables);
    SampleClock closing(tables);
    uint64_t nextStart = 0;
    uint32_t nextDelta = 0;
    bool nextTimed = closing.Next(&nextStart, &nextDelta);
    for (uint32_t first = 0; first < count; ++first) {
      uint64_t start = 0;
      uint32_t delta = 0;
      if (!opening.Next(&start, &delta)) break;
      duration = start + delta;
      while (next < count && nextTimed && nextStart < start + timescale) {
        windowBytes += sizes.SizeOf(next);
        ++next;
        nextTimed = closing.Next(&nextStart, &nextDelta);
      }
      mostBytes = std::max(mostBytes, windowBytes);
      const uint32_t size = sizes.SizeOf(first);
      windowBytes -= size;
      totalBytes += size;
    }
  }
  rates.averageKbit = RoundedQuotient(u128{totalBytes} * 8 * timescale, u128{duration} * 1000);
  rates.maximumKbit = RoundedQuotient(u128{mostBytes} * 8, 1000);
  return rates;
}

uint32_t MeasureFrameRate(const TrackTables& tables) {
  const uint32_t timescale = tables.mediaTimescale;
  if (IsConstantRate(tables)) {
    const uint32_t delta = tables.timeToSample.Delta(0);
    if (delta == 0) return 0;
    const u128 rate = (u128{timescale} << 16) / delta;
    return rate > UINT32_MAX ? 0 : static_cast<uint32_t>(rate);
  }
  const uint64_t duration = TimedDuration(tables);
  if (duration == 0) return 0;
  const u128 rate = (u128{TimedSamples(tables)} * timescale << 16) / duration;
  return rate > UINT32_MAX ? 0 : static_cast<uint32_t>(rate);
}

StreamDescriptor ParseStreamDescriptor(ByteReader esds) {
  StreamDescriptor found;
  ByteReader elementary;
  ByteReader config;
  uint8_t flags = 0;
  // After the full box's version and flags: ES_ID, then the flags that say
  // which optional fields follow.
  if (!esds.Skip(4) || !FindDescriptor(esds, 0x03, &elementary) || !elementary.Skip(2) ||
      !elementary.ReadU8(&flags)) {
    return found;
  }
  if ((flags & 0x80) != 0 && !elementary.Skip(2)) return found;  // depends on ES_ID
  if ((flags & 0x40) != 0) {                                     // URL
    uint8_t length = 0;
    if (!elementary.ReadU8(&length) || !elementary.Skip(length)) return found;
  }
  if ((flags & 0x20) != 0 && !elementary.Skip(2)) return found;  // OCR ES_ID
  if (!FindDescriptor(elementary, 0x04, &config) || !config.ReadU8(&found.objectTypeIndication)) return found;
  found.found = true;
  // Stream type, buffer size, maximum and average bit rate, then the
  // decoder's own configuration.
  ByteReader specific;
  if (config.Skip(12) && FindDescriptor(config, 0x05, &specific)) {
    found.specificInfoSize = specific.Size();
    (void)specific.ReadPointer(specific.Size(), &found.specificInfo);
  }
  return found;
}

VideoStreamProperties ReadVideoStream(const TrackTables& tables) {
  VideoStreamProperties video;
  video.frameRate = MeasureFrameRate(tables);
  video.bitRates = MeasureBitRates(tables);
  TrackHeaderBox tkhd;
  if (ParseHeaderBox(FindInTrack(tables.trak, TrackHeaderBox::kType), &tkhd) == HeaderFault::kNone) {
    video.width = RoundedFixedPoint(tkhd.width);
    video.height = RoundedFixedPoint(tkhd.height);
  }
  VisualSampleEntry entry;
  if (!ReadFirstEntry(tables, &video.codec, &entry)) return video;
  video.found = true;
  video.codedWidth = entry.width;
  video.codedHeight = entry.height;
  if (video.width == 0 || video.height == 0) {
    video.width = entry.width;
    video.height = entry.height;
  }
  ByteReader avcC = FindEntryBox(entry.boxes, MakeFourCC("avcC"));
  video.hasAvcConfig = avcC.ReadBytes(video.avcConfig, sizeof video.avcConfig);
  PixelAspectRatioBox pasp;
  BoxFields aspect(FindEntryBox(entry.boxes, MakeFourCC("pasp")));
  pasp.Fields(aspect);
  if (aspect.Ok() && pasp.horizontalSpacing != 0 && pasp.verticalSpacing != 0) {
    video.aspectHorizontal = pasp.horizontalSpacing;
    video.aspectVertical = pasp.verticalSpacing;
  }
  video.visualProfileLevel =
      VisualProfileLevel(ParseStreamDescriptor(FindEntryBox(entry.boxes, MakeFourCC("esds"))));
  return video;
}

SoundStreamProperties ReadSoundStream(const TrackTables& tables) {
  SoundStreamProperties sound;
  sound.bitRates = MeasureBitRates(tables);
  sound.sampleRate = tables.mediaTimescale;
  AudioSampleEntry entry;
  if (!ReadFirstEntry(tables, &sound.codec, &entry)) return sound;
  sound.found = true;
  const SoundFormat format = ReadSoundFormat(entry);
  sound.channels = format.channels;
  if (format.sampleRate != 0) sound.sampleRate = format.sampleRate;
  const StreamDescriptor descriptor = ParseStreamDescriptor(FindEntryBox(entry.boxes, MakeFourCC("esds")));
  sound.objectTypeIndication = descriptor.objectTypeIndication;
  // MPEG-4 audio: the AudioSpecificConfig opens with a 5-bit object type,
  // a 4-bit rate index (15: a 24-bit rate follows) and a 4-bit channel
  // configuration. Muxers write 2 channels into the entry whatever the
  // stream holds (mono, 5.1), so the configuration wins where it says.
  if (descriptor.objectTypeIndication == 0x40 && descriptor.specificInfoSize >= 2) {
    const uint8_t* asc = descriptor.specificInfo;
    sound.audioObjectType = asc[0] >> 3;
    const uint32_t rateIndex = (asc[0] & 0x07) << 1 | asc[1] >> 7;
    uint32_t channelConfig = (asc[1] >> 3) & 0x0F;
    if (rateIndex == 15) channelConfig = descriptor.specificInfoSize >= 5 ? (asc[4] >> 3) & 0x0F : 0;
    // Configurations 1 to 6 are that many channels, 7 is eight.
    const uint32_t configured = channelConfig == 7 ? 8 : channelConfig <= 6 ? channelConfig : 0;
    if (configured != 0) sound.channels = configured;
  }
  return sound;
}
