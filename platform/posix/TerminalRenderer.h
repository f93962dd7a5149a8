// Turns a picture into terminal text: 24-bit colour upper-half-block cells,
// two pixel rows per text row. Pure functions of their arguments, so what a
// terminal would show is testable without one.
#pragma once

#include <string>

#include "platform/posix/PixelImage.h"

namespace platform {

struct TerminalSize {
  int columns;
  int rows;
};

// What a terminal that reports no size is taken to be.
inline constexpr TerminalSize kFallbackTerminalSize{80, 24};

struct PixelSize {
  int width;
  int height;
};

// The size `image` is drawn at on a terminal of `size`: unchanged when it
// fits, else shrunk with its aspect ratio kept (never below 1 x 1) to fit the
// columns and two pixel rows per text row. One text row stays free for the
// line the cursor ends on, so the whole picture stays on screen.
PixelSize FitToTerminal(int width, int height, TerminalSize size);

// `image` shrunk to `target` (no larger than the image) with a box filter:
// every target pixel is the rounded mean of the source pixels it covers.
// Throws std::bad_alloc when memory runs out.
PixelImage ScaleDown(const PixelImage& image, PixelSize target);

// The text that shows `image`, fitted to `size`, from the start of a line.
// Each text row is a run of "▀" cells whose foreground is the upper pixel
// (ESC[38;2;r;g;bm) and background the lower one (ESC[48;2;r;g;bm); a
// sequence is left out when the cell before on that row had the same colour.
// A last row without lower pixels keeps the default background. Every row
// ends with ESC[0m and a line feed, so no colour leaks past the picture.
// Empty for an empty image. Throws std::bad_alloc when memory runs out.
std::string RenderHalfBlocks(const PixelImage& image, TerminalSize size);

}  // namespace platform
