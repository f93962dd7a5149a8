#include "framecapture/SampleTableScan.h"

#include <cstdint>

#include "common/ByteReader.h"
#include "common/FourCC.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/SourceLimits.h"

namespace framecapture {

namespace {

// The boxes that hold sample tables or track fragments, and nothing else
// needs opening on the way to them.
bool IsContainer(uint32_t type) {
  for (const uint32_t container :
       {MakeFourCC("moov"), MakeFourCC("trak"), MakeFourCC("mdia"), MakeFourCC("minf"), MakeFourCC("stbl"),
        MakeFourCC("moof"), MakeFourCC("traf")})
    if (type == container) return true;
  return false;
}

// Containers nest four deep at most (moov/trak/mdia/minf/stbl).
constexpr int kMaxDepth = 6;
// Boxes walked between two looks at the interrupt.
constexpr uint64_t kBoxesPerInterruptCheck = 4096;

struct BoxHeader {
  uint32_t type = 0;
  uint64_t bodyStart = 0;
  uint64_t end = 0;
};

struct Declared {
  uint64_t samples = 0;
  uint64_t sampleBytes = 0;  // of constant-size samples
  bool compressedHeader = false;
  uint64_t boxesWalked = 0;
};

// Reads up to size bytes at offset; the count read, 0 on failure.
int ReadAt(AVIOContext* io, uint64_t offset, uint8_t* bytes, int size) {
  if (avio_seek(io, static_cast<int64_t>(offset), SEEK_SET) < 0) return 0;
  const int got = avio_read(io, bytes, size);
  return got > 0 ? got : 0;
}

// False where no whole box header lies inside [offset, end).
bool ReadBoxHeader(AVIOContext* io, uint64_t offset, uint64_t end, BoxHeader* header) {
  uint8_t bytes[16];
  ByteReader reader(bytes, static_cast<uint64_t>(ReadAt(io, offset, bytes, sizeof bytes)));
  uint32_t size32 = 0;
  if (!reader.ReadU32(&size32) || !reader.ReadFourCC(&header->type)) return false;
  uint64_t size = size32;
  uint64_t headerBytes = 8;
  if (size32 == 1) {
    if (!reader.ReadU64(&size)) return false;
    headerBytes = 16;
  } else if (size32 == 0) {
    size = end - offset;  // to the end of what holds it
  }
  if (size < headerBytes || size > end - offset) return false;
  header->bodyStart = offset + headerBytes;
  header->end = offset + size;
  return true;
}

// What one track's tables declare.
struct TrackTables {
  uint32_t handler = 0;
  uint32_t timingEntries = 0;
  uint32_t firstDelta = 0;
  uint64_t samples = 0;
  uint64_t constantSize = 0;  // 0: a table of sizes
};

// The fields of a full box after its version and flags, as many as are there.
int ReadFields(AVIOContext* io, const BoxHeader& box, uint32_t* fields, int count) {
  uint8_t bytes[16];
  const int wanted = 4 + 4 * count;
  ByteReader reader(bytes, static_cast<uint64_t>(ReadAt(io, box.bodyStart, bytes, wanted)));
  uint32_t versionAndFlags = 0;
  if (!reader.ReadU32(&versionAndFlags)) return 0;
  int read = 0;
  while (read < count && reader.ReadU32(&fields[read])) ++read;
  return read;
}

void ReadTrackBox(AVIOContext* io, const BoxHeader& box, uint32_t parent, TrackTables* track) {
  uint32_t fields[3] = {};
  if (box.type == MakeFourCC("hdlr") && parent == MakeFourCC("mdia")) {
    uint8_t bytes[12];
    ByteReader reader(bytes, static_cast<uint64_t>(ReadAt(io, box.bodyStart, bytes, sizeof bytes)));
    // After version, flags and pre_defined; a code, not a number.
    if (reader.Skip(8)) (void)reader.ReadFourCC(&track->handler);
  } else if (box.type == MakeFourCC("stts")) {
    if (ReadFields(io, box, fields, 3) >= 1) track->timingEntries = fields[0];
    track->firstDelta = fields[2];
  } else if (box.type == MakeFourCC("stsz")) {
    // The constant size of every sample, or 0 when a table of sizes follows.
    if (ReadFields(io, box, fields, 2) == 2) {
      track->constantSize = fields[0];
      track->samples = fields[1];
    }
  } else if (box.type == MakeFourCC("stz2")) {
    if (ReadFields(io, box, fields, 2) == 2) track->samples = fields[1];
  }
}

// FFmpeg indexes uncompressed sound (constant-size samples of one tick each)
// by chunk; every other track gets an index entry per sample. Either way the
// samples of constant size must fit in the file.
void AddTrack(const TrackTables& track, Declared* declared) {
  const bool indexedByChunk = track.handler == MakeFourCC("soun") && track.constantSize > 0 &&
                              track.timingEntries == 1 && track.firstDelta == 1;
  if (!indexedByChunk) declared->samples += track.samples;
  declared->sampleBytes += track.constantSize * track.samples;
}

void Walk(AVIOContext* io, uint64_t offset, uint64_t end, int depth, uint32_t parent, TrackTables* track,
          Declared* declared, const SourceInterrupt* interrupt) {
  BoxHeader box;
  while (offset < end && ReadBoxHeader(io, offset, end, &box)) {
    if (++declared->boxesWalked % kBoxesPerInterruptCheck == 0 && interrupt->ShouldGiveUp()) return;
    if (box.type == MakeFourCC("cmov")) declared->compressedHeader = true;
    if (box.type == MakeFourCC("trun")) {
      // Fragments are indexed sample by sample.
      uint32_t count = 0;
      if (ReadFields(io, box, &count, 1) == 1) declared->samples += count;
    } else if (box.type == MakeFourCC("trak") && depth < kMaxDepth) {
      TrackTables tables;
      Walk(io, box.bodyStart, box.end, depth + 1, box.type, &tables, declared, interrupt);
      AddTrack(tables, declared);
    } else if (track != nullptr && !IsContainer(box.type)) {
      ReadTrackBox(io, box, parent, track);
    } else if (depth < kMaxDepth && IsContainer(box.type)) {
      Walk(io, box.bodyStart, box.end, depth + 1, box.type, track, declared, interrupt);
    }
    offset = box.end;
  }
}

}  // namespace

HRESULT CheckDeclaredSamples(AVIOContext* io, int64_t fileBytes, const SourceInterrupt* interrupt) {
  Declared declared;
  const uint64_t size = fileBytes > 0 ? static_cast<uint64_t>(fileBytes) : 0;
  Walk(io, 0, size, 0, 0, nullptr, &declared, interrupt);
  const bool rewound = avio_seek(io, 0, SEEK_SET) == 0;
  if (interrupt->ShouldGiveUp()) return interrupt->Reason();
  if (!rewound) return kFrameCaptureNotMedia;
  if (declared.compressedHeader || declared.samples > size || declared.sampleBytes > size)
    return kFrameCaptureNotMedia;
  if (declared.samples > kMaxSamples) return kFrameCaptureTooLarge;
  return S_OK;
}

}  // namespace framecapture
