/*
 * Reads a version such as 2.71 as 271 and picks the encode limits by comparing that number.
 */
#include "atomfix/reencode/PspEncodeTarget.h"

namespace {

constexpr int kLargePictures = 330;
constexpr int kMainProfile = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseSystemSoftware(const char* text, int* version) {
  // The tests run left to right and stop at the first mismatch, so a short text is not read past
  // its terminator.
  if (text == nullptr || !IsDigit(text[0]) || text[1] != '.' || !IsDigit(text[2]) || !IsDigit(text[3]) ||
      text[4] != '\0')
    return false;
  *version = (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  return true;
}

PspEncodeTarget EncodeTargetFor(int version) {
  PspEncodeTarget target;
  if (version >= kLargePictures) return target;
  target.width = 320;
  target.height = 240;
  target.wideWidth = 368;
  target.wideHeight = 208;
  target.steadyRatesOnly = true;
  target.baseline = version < kMainProfile;
  return target;
}
