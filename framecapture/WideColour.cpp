#include "framecapture/WideColour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace framecapture {

namespace {

// Input levels are looked up at 12 bits, linear light at 12 bits for the
// output curve: far finer than the 8-bit result shows.
constexpr int kInputSteps = 4096;
constexpr int kOutputSteps = 4096;

// SMPTE ST 2084, to cd/m2 / 100 (SDR reference white 1.0).
double PqToLinear(double value) {
  constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                   c3 = 2392.0 / 4096 * 32;
  const double power = std::pow(value, 1 / m2);
  return std::pow(std::max(power - c1, 0.0) / (c2 - c3 * power), 1 / m1) * 10000.0 / 100.0;
}

// ARIB STD-B67 inverse OETF: scene light 0..1.
double HlgToScene(double value) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return value <= 0.5 ? value * value / 3 : (std::exp((value - c) / a) + b) / 12;
}

// SDR pictures are display light through BT.1886's gamma of 2.4 (as a
// display shows them, and as zimg and so FFmpeg's zscale convert them).
constexpr double kDisplayGamma = 2.4;
double SdrToLinear(double value) { return std::pow(value, kDisplayGamma); }
double LinearToSdr(double linear) { return std::pow(linear, 1 / kDisplayGamma); }

double Hable(double x) {
  constexpr double a = 0.15, b = 0.50, c = 0.10, d = 0.20, e = 0.02, f = 0.30;
  return (x * (x * a + b * c) + d * e) / (x * (x * a + b) + d * f) - e / f;
}

// BT.2020 to BT.709 primaries, linear light.
constexpr double kBt2020To709[3][3] = {
    {1.660491, -0.587641, -0.072850}, {-0.124550, 1.132900, -0.008349}, {-0.018151, -0.100579, 1.118730}};
// HLG's display: peak 1000 cd/m2 and its system gamma, 1.2, applied to each
// component (as zimg, and so FFmpeg's zscale, does).
constexpr double kHlgPeak = 1000.0 / 100.0;
constexpr double kHlgGamma = 1.2;
// Brightest level a PQ picture is taken to reach without metadata saying so.
constexpr double kPqPeak = 1000.0 / 100.0;

bool IsHdr(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

}  // namespace

bool NeedsWideColourConversion(AVColorTransferCharacteristic transfer, AVColorPrimaries primaries) {
  return IsHdr(transfer) || primaries == AVCOL_PRI_BT2020;
}

void ConvertToBt709(const uint8_t* rgb48, int rgbStride, int width, int height,
                    AVColorTransferCharacteristic transfer, AVColorPrimaries primaries,
                    std::vector<uint8_t>* bgr) {
  const bool hlg = transfer == AVCOL_TRC_ARIB_STD_B67;
  const bool hdr = IsHdr(transfer);
  const bool widePrimaries = primaries == AVCOL_PRI_BT2020 || (hdr && primaries == AVCOL_PRI_UNSPECIFIED);
  std::vector<float> toLinear(kInputSteps);
  for (int i = 0; i < kInputSteps; ++i) {
    const double value = static_cast<double>(i) / (kInputSteps - 1);
    toLinear[i] = static_cast<float>(transfer == AVCOL_TRC_SMPTE2084 ? PqToLinear(value)
                                     : hlg                           ? HlgToScene(value)
                                                                     : SdrToLinear(value));
  }
  std::vector<uint8_t> toOutput(kOutputSteps);
  for (int i = 0; i < kOutputSteps; ++i)
    toOutput[i] =
        static_cast<uint8_t>(std::lround(LinearToSdr(static_cast<double>(i) / (kOutputSteps - 1)) * 255));
  const double peak = hlg ? kHlgPeak : kPqPeak;
  const double hablePeak = Hable(peak);

  bgr->resize(static_cast<size_t>(width) * height * 3);
  uint8_t* out = bgr->data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rgb48 + static_cast<ptrdiff_t>(rgbStride) * y;
    for (int x = 0; x < width; ++x, out += 3) {
      uint16_t words[3];
      memcpy(words, row + static_cast<ptrdiff_t>(6) * x, sizeof words);
      std::array<double, 3> light;
      for (int k = 0; k < 3; ++k) light[k] = toLinear[words[k] >> 4];
      if (hlg) {
        for (double& component : light) component = kHlgPeak * std::pow(component, kHlgGamma);
      }
      if (widePrimaries) {
        const std::array<double, 3> wide = light;
        for (int k = 0; k < 3; ++k)
          light[k] =
              kBt2020To709[k][0] * wide[0] + kBt2020To709[k][1] * wide[1] + kBt2020To709[k][2] * wide[2];
      }
      if (hdr) {
        const double signal = std::max({light[0], light[1], light[2], 1e-6});
        const double scale = Hable(signal) / hablePeak / signal;
        for (double& component : light) component *= scale;
      }
      for (int k = 0; k < 3; ++k) {
        const double level = std::clamp(light[k], 0.0, 1.0);
        out[2 - k] = toOutput[static_cast<size_t>(std::lround(level * (kOutputSteps - 1)))];
      }
    }
  }
}

}  // namespace framecapture
