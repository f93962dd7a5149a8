// What the source's streams are, as the sample entries and the size and
// timing tables tell it: the settings the rewrite takes from the source
// where the command line gave none, the profile atom's codec fields, and
// what the playback report judges.
#pragma once

#include <cstdint>

#include "atomfix/tables/TrackTables.h"
#include "atomfix/tree/Atom.h"

// A track's bit rates in kbit/s (1000 bits), rounded; 0 when the track has
// no samples or no time.
struct TrackBitRates {
  uint32_t averageKbit = 0;  // all bytes x 8 over the samples' total duration
  uint32_t maximumKbit = 0;  // the most bits in any one second of decode time
};

// One pass over the size and time-to-sample tables (which must be open):
// the average, and the largest sum of sample sizes whose decode times lie
// in a window of one second.
TrackBitRates MeasureBitRates(const TrackTables& tables);

// The frame rate in 16.16: timescale / delta for a time-to-sample table of
// one entry, else the sample count over the samples' total duration. 0
// when the tables give no rate.
uint32_t MeasureFrameRate(const TrackTables& tables);

// The fields of an elementary stream descriptor ('esds', ISO/IEC 14496-1
// 7.2.6.5) that say what the stream is.
struct StreamDescriptor {
  bool found = false;
  uint8_t objectTypeIndication = 0;       // 0x20 MPEG-4 visual, 0x40 MPEG-4 audio, 0x6B MPEG-1 audio ...
  const uint8_t* specificInfo = nullptr;  // the decoder specific information, inside the entry's bytes
  uint64_t specificInfoSize = 0;
};

// Reads the content of an 'esds' box (after its 8-byte header); found is
// false when the descriptors are damaged or not there.
StreamDescriptor ParseStreamDescriptor(ByteReader esds);

struct VideoStreamProperties {
  bool found = false;  // a sample entry that reads
  uint32_t codec = 0;  // the sample entry's type ('avc1', 'mp4v', 'hvc1' ...)
  // H.264: the first four bytes of 'avcC' (version, profile, compatibility, level).
  bool hasAvcConfig = false;
  uint8_t avcConfig[4] = {};
  // MPEG-4 Part 2: the profile and level of the stream's header, 0 when absent.
  uint8_t visualProfileLevel = 0;
  uint32_t width = 0;  // shown, in pixels: 'tkhd' (rounded), or the sample entry's where 'tkhd' says 0
  uint32_t height = 0;
  uint32_t codedWidth = 0;  // decoded, in pixels: the sample entry's
  uint32_t codedHeight = 0;
  uint32_t aspectHorizontal = 0;  // 'pasp'; 0 when the entry has none
  uint32_t aspectVertical = 0;
  uint32_t frameRate = 0;  // 16.16, MeasureFrameRate
  TrackBitRates bitRates;
};

struct SoundStreamProperties {
  bool found = false;
  uint32_t codec = 0;                // 'mp4a', ...
  uint8_t objectTypeIndication = 0;  // of 'esds'; 0 when there is none
  uint8_t audioObjectType = 0;       // of the AAC configuration: 2 for AAC-LC; 0 when unknown
  uint32_t channels = 0;             // the AAC configuration's where it says, else the sample entry's
  uint32_t sampleRate = 0;           // Hz: the sample entry's, or the media timescale where that is 0
  TrackBitRates bitRates;
};

// The track's first sample entry, its header and its tables. Reads only; a
// damaged entry or table leaves the fields it would give at 0.
VideoStreamProperties ReadVideoStream(const TrackTables& tables);
SoundStreamProperties ReadSoundStream(const TrackTables& tables);
