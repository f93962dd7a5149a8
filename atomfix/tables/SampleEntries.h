// Typed views of the sample entries of 'stsd' (ISO/IEC 14496-12 8.5.2,
// 12.1.3, 12.2.3): the picture's and the sound's coding parameters, and the
// boxes inside an entry that describe the stream ('avcC', 'esds', 'pasp').
// Each entry lists its fields once, in Fields(), for reading and writing.
#pragma once

#include <cstdint>
#include <vector>

#include "atomfix/tables/HeaderBoxes.h"
#include "common/ByteReader.h"

// The start every sample entry shares, after its 8-byte header.
struct SampleEntryStart {
  std::vector<uint8_t> reserved;  // 6 bytes
  uint16_t dataReferenceIndex = 0;
  void Fields(BoxFields& f) {
    f.Bytes(reserved, 6);
    f.U16(dataReferenceIndex);
  }
};

struct VisualSampleEntry {
  SampleEntryStart start;
  std::vector<uint8_t> preDefined;  // 16 bytes
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t horizontalResolution = 0;  // 16.16 pixels per inch
  uint32_t verticalResolution = 0;
  uint32_t reserved = 0;
  uint16_t frameCount = 0;
  std::vector<uint8_t> compressorName;  // 32 bytes
  uint16_t depth = 0;
  uint16_t preDefinedLast = 0;
  std::vector<uint8_t> boxes;  // the boxes inside the entry ('avcC', 'pasp', ...)

  void Fields(BoxFields& f) {
    start.Fields(f);
    f.Bytes(preDefined, 16);
    f.U16(width);
    f.U16(height);
    f.U32(horizontalResolution);
    f.U32(verticalResolution);
    f.U32(reserved);
    f.U16(frameCount);
    f.Bytes(compressorName, 32);
    f.U16(depth);
    f.U16(preDefinedLast);
    f.Rest(boxes);
  }
};

// The ISO layout, which is QuickTime's sound description of version 0; a
// QuickTime version 1 or 2 description carries more fields before its boxes
// (kept in extension).
struct AudioSampleEntry {
  SampleEntryStart start;
  uint16_t version = 0;           // QuickTime's; 0 in ISO files
  std::vector<uint8_t> reserved;  // revision and vendor: 6 bytes
  uint16_t channelCount = 0;
  uint16_t sampleSize = 0;
  uint32_t preDefined = 0;         // compression ID and packet size
  uint32_t sampleRate = 0;         // 16.16
  std::vector<uint8_t> extension;  // 16 bytes in version 1, 36 in version 2
  std::vector<uint8_t> boxes;      // the boxes inside the entry ('esds', ...)

  void Fields(BoxFields& f) {
    start.Fields(f);
    f.U16(version);
    f.Bytes(reserved, 6);
    f.U16(channelCount);
    f.U16(sampleSize);
    f.U32(preDefined);
    f.U32(sampleRate);
    f.Bytes(extension, version == 1 ? 16 : version == 2 ? 36 : 0);
    f.Rest(boxes);
  }
};

// What a sound description says of the stream. QuickTime's version 2 keeps
// the real rate (a 64-bit float) and channel count in its extension, and
// the version-0 fields hold placeholders (3 channels, 1.0 Hz) that must
// never be taken for them.
struct SoundFormat {
  uint32_t sampleRate = 0;  // Hz, rounded; 0 when the entry gives none
  uint32_t channels = 0;    // 0 when the entry gives none
};

SoundFormat ReadSoundFormat(const AudioSampleEntry& entry);

// 'pasp': the shape of a pixel.
struct PixelAspectRatioBox {
  uint32_t horizontalSpacing = 0;
  uint32_t verticalSpacing = 0;
  void Fields(BoxFields& f) {
    f.U32(horizontalSpacing);
    f.U32(verticalSpacing);
  }
};

// Parses entry (one whole entry of stsd, as OpenSampleDescriptions found it)
// into view; false when its bytes are too few for the fields.
template <typename Entry>
bool ParseSampleEntry(const Atom* stsd, const SampleEntry& entry, Entry* view) {
  if (stsd == nullptr || entry.size < 8) return false;
  ByteReader bytes = AtomBytes(*stsd);
  ByteReader content;
  if (!bytes.Seek(entry.offset + 8) || !bytes.Child(entry.size - 8, &content)) return false;
  BoxFields fields(content);
  view->Fields(fields);
  return fields.Ok();
}

// The content (after its header) of the first box of the type among boxes
// (the boxes inside a sample entry); empty when there is none or the boxes
// are damaged.
ByteReader FindEntryBox(const std::vector<uint8_t>& boxes, uint32_t type);
