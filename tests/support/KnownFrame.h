// A 4 x 4 frame of known colours and the terminal text it must give, for the
// tests of the terminal rendering and of the console preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// Rows of colours, top row first, as a frame buffer: rows of 3 * width bytes,
// no padding, blue-green-red pixels.
std::vector<uint8_t> FrameFromColours(const std::vector<std::vector<Rgb>>& rows);

// The 4 x 4 frame: its first two rows all differ, the last two repeat colours
// along a row.
const std::vector<std::vector<Rgb>>& KnownColours();

// What the frame shows on a terminal large enough for it (two text rows).
std::string KnownFrameText();

// What it shows shrunk to 2 x 2 (2 columns, or 2 rows of which one stays
// free): each cell the rounded mean of a 2 x 2 block.
std::string KnownFrameShrunkText();

}  // namespace testsupport
