// The settings record of atomfix: filled from the command line, copied whole
// into the movie, read by the rewrite.
#pragma once

#include <cstdint>

// The frame rate a run takes when neither the command line nor the source
// gives one: 30000/1001, the NTSC rate of 29.97 frames a second.
inline constexpr uint32_t kDefaultFrameRate = 30000;
inline constexpr uint32_t kDefaultFrameScale = 1001;

// A plain value, fields in this order. AtomfixCommandLine gives the defaults;
// value-initialisation alone gives all zeros.
struct AtomfixOptions {
  uint32_t vkbit;      // video bit rate, kbit/s
  uint32_t vmaxkbit;   // maximum video bit rate, kbit/s
  uint32_t frmrate;    // frame rate numerator
  uint32_t frmscale;   // frame rate denominator
  uint32_t width;      // picture width, pixels
  uint32_t height;     // picture height, pixels
  uint16_t asphori;    // pixel aspect ratio, horizontal part
  uint16_t aspvert;    // pixel aspect ratio, vertical part
  uint32_t akbit;      // audio bit rate, kbit/s
  uint32_t amaxkbit;   // maximum audio bit rate, kbit/s
  uint32_t sampling;   // audio sampling rate, Hz
  uint32_t channels;   // audio channel count
  uint32_t vvbr;       // 1: video is variable bit rate
  uint32_t interlace;  // 1: video is interlaced
  uint32_t avbr;       // 1: audio is variable bit rate
  uint32_t timescale;  // time scale of the rewritten movie
};

// Which of the settings the source can give were set by the command line.
// A setting not given comes from the source (PlanRewrite); one given always
// wins. The frame rate counts as given when frmrate or frmscale is.
struct OptionsGiven {
  bool vkbit = false;
  bool vmaxkbit = false;
  bool frmrate = false;
  bool frmscale = false;
  bool width = false;
  bool height = false;
  bool asphori = false;
  bool aspvert = false;
  bool akbit = false;
  bool amaxkbit = false;
  bool sampling = false;
  bool channels = false;

  bool FrameRate() const { return frmrate || frmscale; }
  // Every setting given: the options are taken as they stand.
  static OptionsGiven All() {
    return {true, true, true, true, true, true, true, true, true, true, true, true};
  }
};
