/*
 * Draws a repeatable picture by arithmetic alone and measures how far two byte frames differ.
 * MakeNaturalFrame builds each pixel in layers: gradient, discs, a darkened pattern in one corner,
 * then grain, which ClampToByte turns into bytes.
 */
#include "tests/support/FrameCompare.h"

#include <cmath>
#include <limits>

namespace testsupport {

namespace {

// Cuts off the fraction, so 52.5 becomes 52. The range checks come first because converting an
// out-of-range double is undefined.
uint8_t ClampToByte(double value) {
  if (value < 0) return 0;
  return value > 255 ? 255 : static_cast<uint8_t>(value);
}

struct Disc {
  double centreX, centreY, radius;  // as fractions of the frame's width
  uint8_t blue, green, red;
};

constexpr Disc kDiscs[] = {
    {0.30, 0.40, 0.18, 40, 60, 200},
    {0.70, 0.55, 0.22, 180, 150, 30},
    {0.55, 0.20, 0.10, 20, 200, 40},
};

}  // namespace

std::vector<uint8_t> MakeNaturalFrame(int width, int height, uint32_t seed) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width;
      const double v = static_cast<double>(y) / height;
      double pixel[3] = {60 + 120 * v, 90 + 100 * u, 200 - 150 * u * v};
      for (const Disc& disc : kDiscs) {
        const double dx = u - disc.centreX;
        // Converts the distance from heights to widths so the discs stay round: at 200x100, 0.1 of
        // the height is 0.05 of the width.
        const double dy = (v - disc.centreY) * height / width;
        if (dx * dx + dy * dy < disc.radius * disc.radius) {
          pixel[0] = disc.blue;
          pixel[1] = disc.green;
          pixel[2] = disc.red;
        }
      }
      // Integer division makes cells 2 pixels wide and 3 high, and every other cell is halved.
      if (u > 0.75 && v > 0.7 && (x / 2 + y / 3) % 2 == 0)
        for (double& sample : pixel) sample *= 0.5;
      // The top four bits, 0 to 15, give a grain from -7.5 to 7.5, shared by the pixel's three
      // bytes.
      noise = noise * 1664525u + 1013904223u;
      const double grain = static_cast<double>(noise >> 28) - 7.5;
      uint8_t* out = &frame[(static_cast<size_t>(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = ClampToByte(pixel[c] + grain);
    }
  }
  return frame;
}

double PeakSignalToNoise(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double difference = static_cast<double>(a[i]) - b[i];
    squares += difference * difference;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  const double meanSquare = squares / static_cast<double>(a.size());
  // A difference of 1 in every byte gives a mean square of 1, so about 48.13 dB.
  return 10 * std::log10(255.0 * 255.0 / meanSquare);
}

}  // namespace testsupport
