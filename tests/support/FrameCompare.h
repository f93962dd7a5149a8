// Frames of 24-bit pixels for image tests: a synthetic frame with the mix of
// smooth areas, edges and fine texture that camera pictures have, and the
// peak signal-to-noise ratio between two frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// width x height pixels of 3 bytes, rows of 3 * width bytes, no padding: a
// colour gradient with a few discs, a striped patch and light noise. The same
// seed gives the same frame.
std::vector<uint8_t> MakeNaturalFrame(int width, int height, uint32_t seed = 1);

// PSNR in dB over the bytes of two equally long frames (8-bit samples);
// +infinity when they are equal, 0 when the lengths differ or are 0.
double PeakSignalToNoise(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace testsupport
