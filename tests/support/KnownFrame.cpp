#include "tests/support/KnownFrame.h"

namespace testsupport {

std::vector<uint8_t> FrameFromColours(const std::vector<std::vector<Rgb>>& rows) {
  std::vector<uint8_t> frame;
  for (const std::vector<Rgb>& row : rows) {
    for (const Rgb& pixel : row) {
      frame.push_back(pixel.blue);
      frame.push_back(pixel.green);
      frame.push_back(pixel.red);
    }
  }
  return frame;
}

const std::vector<std::vector<Rgb>>& KnownColours() {
  static const std::vector<std::vector<Rgb>> colours = {
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
      {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
      {{1, 2, 3}, {1, 2, 3}, {200, 100, 50}, {200, 100, 50}},
      {{1, 2, 3}, {9, 9, 9}, {200, 100, 50}, {9, 9, 9}},
  };
  return colours;
}

std::string KnownFrameText() {
  return
      // rows 0 and 1: every cell sets both colours
      "\x1b[38;2;255;0;0m\x1b[48;2;0;0;0m\xE2\x96\x80"
      "\x1b[38;2;0;255;0m\x1b[48;2;10;20;30m\xE2\x96\x80"
      "\x1b[38;2;0;0;255m\x1b[48;2;40;50;60m\xE2\x96\x80"
      "\x1b[38;2;255;255;255m\x1b[48;2;70;80;90m\xE2\x96\x80"
      "\x1b[0m\n"
      // rows 2 and 3: a colour equal to the cell before is not repeated
      "\x1b[38;2;1;2;3m\x1b[48;2;1;2;3m\xE2\x96\x80"
      "\x1b[48;2;9;9;9m\xE2\x96\x80"
      "\x1b[38;2;200;100;50m\x1b[48;2;200;100;50m\xE2\x96\x80"
      "\x1b[48;2;9;9;9m\xE2\x96\x80"
      "\x1b[0m\n";
}

std::string KnownFrameShrunkText() {
  return
      // upper: mean of rows 0-1, columns 0-1; lower: rows 2-3, columns 0-1
      "\x1b[38;2;66;69;8m\x1b[48;2;3;4;5m\xE2\x96\x80"
      // upper: rows 0-1, columns 2-3; lower: rows 2-3, columns 2-3
      "\x1b[38;2;91;96;165m\x1b[48;2;152;77;40m\xE2\x96\x80"
      "\x1b[0m\n";
}

}  // namespace testsupport
