#include "platform/posix/TerminalRenderer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace platform {
namespace {

constexpr char kUpperHalfBlock[] = "\xE2\x96\x80";  // U+2580
constexpr char kResetAndNewLine[] = "\x1b[0m\n";

struct Colour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  bool operator==(const Colour&) const = default;
};

// The image keeps blue in the first byte and red in the third, so the bytes are taken in reverse.
Colour ColourAt(const PixelImage& image, int x, int y) {
  const uint8_t* pixel = image.Row(y) + static_cast<size_t>(x) * PixelImage::kBytesPerPixel;
  return Colour{pixel[2], pixel[1], pixel[0]};
}

void AppendColour(std::string* text, int selector, const Colour& colour) {
  *text += "\x1b[";
  *text += std::to_string(selector);
  *text += ";2;";
  *text += std::to_string(colour.red);
  *text += ';';
  *text += std::to_string(colour.green);
  *text += ';';
  *text += std::to_string(colour.blue);
  *text += 'm';
}

// Text row `row`: pixel rows 2 * row (foreground) and 2 * row + 1 (background).
void AppendTextRow(const PixelImage& image, int row, std::string* text) {
  const int upperY = 2 * row;
  // False for the last text row of an odd height: with 5 pixel rows, text row 2 has upper row 4
  // and no row 5.
  const bool hasLower = upperY + 1 < image.Height();
  // Empty at the start, so the first cell differs from them and gets its sequences.
  std::optional<Colour> foreground;
  std::optional<Colour> background;
  for (int x = 0; x < image.Width(); ++x) {
    const Colour upper = ColourAt(image, x, upperY);
    if (foreground != upper) AppendColour(text, 38, upper);
    foreground = upper;
    if (hasLower) {
      const Colour lower = ColourAt(image, x, upperY + 1);
      if (background != lower) AppendColour(text, 48, lower);
      background = lower;
    }
    *text += kUpperHalfBlock;
  }
  *text += kResetAndNewLine;
}

// The source span [first, end) that target index `index` of `targetCount` covers.
void SourceSpan(int index, int targetCount, int sourceCount, int* first, int* end) {
  *first = static_cast<int>(static_cast<int64_t>(index) * sourceCount / targetCount);
  *end = static_cast<int>(static_cast<int64_t>(index + 1) * sourceCount / targetCount);
}

void AverageBox(const PixelImage& image, int x0, int x1, int y0, int y1, uint8_t* pixel) {
  uint64_t sums[PixelImage::kBytesPerPixel] = {};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = image.Row(y);
    for (int x = x0; x < x1; ++x) {
      for (int channel = 0; channel < PixelImage::kBytesPerPixel; ++channel)
        sums[channel] += row[static_cast<size_t>(x) * PixelImage::kBytesPerPixel + channel];
    }
  }
  // The box must hold at least one pixel, or this is a division by zero; a target no larger than
  // the image ensures it.
  const uint64_t count = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
  // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2.
  for (int channel = 0; channel < PixelImage::kBytesPerPixel; ++channel)
    pixel[channel] = static_cast<uint8_t>((sums[channel] + count / 2) / count);
}

}  // namespace

PixelSize FitToTerminal(int width, int height, TerminalSize size) {
  const int64_t maxWidth = std::max(size.columns, 1);
  const int64_t maxHeight = 2 * static_cast<int64_t>(std::max(size.rows - 1, 1));
  if (width <= maxWidth && height <= maxHeight) return PixelSize{width, height};
  // Whichever side is the tighter limit sets the scale; the other follows.
  if (maxWidth * height <= maxHeight * width) {
    // 1920 x 1080 on 80 x 24 cells (80 x 46 pixels): 80 * 1080 is below 46 * 1920, so the width
    // limits and the height becomes 1080 * 80 / 1920 = 45.
    const int64_t scaledHeight = static_cast<int64_t>(height) * maxWidth / width;
    return PixelSize{static_cast<int>(maxWidth), static_cast<int>(std::max<int64_t>(scaledHeight, 1))};
  }
  const int64_t scaledWidth = static_cast<int64_t>(width) * maxHeight / height;
  return PixelSize{static_cast<int>(std::max<int64_t>(scaledWidth, 1)), static_cast<int>(maxHeight)};
}

PixelImage ScaleDown(const PixelImage& image, PixelSize target) {
  PixelImage scaled;
  if (!PixelImage::Allocate(target.width, target.height, true, &scaled)) return scaled;
  for (int y = 0; y < target.height; ++y) {
    int y0, y1;
    // Neighbouring spans share a bound, so no source row is lost or used twice: 5 rows onto 2 give
    // [0, 2) and [2, 5).
    SourceSpan(y, target.height, image.Height(), &y0, &y1);
    uint8_t* row = scaled.Row(y);
    for (int x = 0; x < target.width; ++x) {
      int x0, x1;
      SourceSpan(x, target.width, image.Width(), &x0, &x1);
      AverageBox(image, x0, x1, y0, y1, row + static_cast<size_t>(x) * PixelImage::kBytesPerPixel);
    }
  }
  return scaled;
}

std::string RenderHalfBlocks(const PixelImage& image, TerminalSize size) {
  std::string text;
  if (image.Empty()) return text;
  const PixelSize fitted = FitToTerminal(image.Width(), image.Height(), size);
  const bool fits = fitted.width == image.Width() && fitted.height == image.Height();
  // Lives until the return, since shown may refer to it; a picture that fits is drawn without a
  // copy.
  const PixelImage scaled = fits ? PixelImage() : ScaleDown(image, fitted);
  const PixelImage& shown = fits ? image : scaled;
  for (int row = 0; 2 * row < shown.Height(); ++row) AppendTextRow(shown, row, &text);
  return text;
}

}  // namespace platform
