// One stream of the output that is encoded again: the source stream's
// decoder, the filters that bring its frames to what the handheld plays,
// and the encoder, writing into its output stream. A lane without a decoder
// makes silence (a source without sound).
#pragma once

#include <cstdint>
#include <string>

#include "framecapture/FfmpegOwners.h"
#include "pspencoder/EncoderOwners.h"
#include "pspencoder/FrameRates.h"
#include "pspencoder/PspEncoderInterface.h"

namespace pspencoder {

using framecapture::CodecContextOwner;
using framecapture::FrameOwner;
using framecapture::PacketOwner;

struct EncodeLane {
  int sourceIndex = -1;  // -1: silence, no source stream
  AVStream* source = nullptr;
  AVStream* output = nullptr;
  CodecContextOwner decoder;
  CodecContextOwner encoder;
  FilterGraphOwner graph;
  AVFilterContext* filterIn = nullptr;
  AVFilterContext* filterOut = nullptr;
  // Subtracted from the source's times, in its time base: the output starts at 0.
  int64_t startOffset = 0;
  // Where the last decoded frame ends, in the source's time base less
  // startOffset: the filters' end, so the rate change keeps the last frame.
  int64_t endTime = AV_NOPTS_VALUE;
  int64_t silentSamples = 0;  // samples of silence made so far
  FrameOwner frame;
  FrameOwner filtered;
  PacketOwner packet;
  std::string fate;
};

// Opens the decoder of lane.source, the filters (turned upright, fitted into
// the box with bars, the playable rate, 4:2:0) and the H.264 encoder, and
// adds the output stream to output. *failure says why it failed.
[[nodiscard]] HRESULT OpenVideoLane(const PspEncodeSettings& settings, AVFormatContext* output,
                                    EncodeLane& lane, std::string* failure);
// The same for sound (AAC-LC, 48 kHz, stereo); with no lane.source, silence.
[[nodiscard]] HRESULT OpenSoundLane(AVFormatContext* output, EncodeLane& lane, std::string* failure);

}  // namespace pspencoder
