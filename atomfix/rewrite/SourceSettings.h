// The settings of the rewrite: each option the command line gave, and for
// every other one what the source's streams say, so that a rewrite with no
// options keeps the picture's size and shape, the frame rate and the sound
// as they are.
#pragma once

#include <cstdint>

#include "atomfix/options/AtomfixOptions.h"
#include "atomfix/tables/StreamProperties.h"

// What the profile atom says of the video stream.
struct VideoProfile {
  uint32_t codec = 0;      // 'avc1' or 'mp4v'
  uint32_t codecWord = 0;  // avcC's first four bytes, or 0x000001 and the visual profile and level
  uint32_t frameRate = 0;  // 16.16
};

// options with each setting not given replaced by the source's (where the
// source has one): picture size, pixel aspect, sampling rate, channels and
// the four bit rates. The frame rate is not an option value here: see
// ProfileOf. timescale and the flags stay.
AtomfixOptions SettingsFromSource(const AtomfixOptions& options, const OptionsGiven& given,
                                  const VideoStreamProperties& video, const SoundStreamProperties& sound);

// The profile's video fields: the codec as the stream is (H.264 or MPEG-4
// Part 2), the frame rate of the options when given, else the source's
// (the default when the source has none).
VideoProfile ProfileOf(const AtomfixOptions& options, const OptionsGiven& given,
                       const VideoStreamProperties& video);

// frmrate / frmscale in 16.16 fixed point, cut to 32 bits; 0 for a scale of 0.
uint32_t FixedPointFrameRate(uint32_t frmrate, uint32_t frmscale);
