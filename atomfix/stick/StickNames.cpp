/*
 * Builds and reads file names as plain text, without touching the file system. Numbered names go
 * both ways, from number to stem and from a listed name back to its number, and the two directions
 * must agree on the five digits. Names taken from a source pass through a chain of replacing,
 * cutting, trimming and prefixing, whose order matters because each step can undo what an earlier
 * one ensured.
 */
#include "atomfix/stick/StickNames.h"

#include <cstdio>
#include <cstring>

#include "common/Multibyte.h"
#include "common/PathText.h"
#include "common/TextString.h"

namespace {

constexpr size_t kNumberDigits = 5;
constexpr size_t kMostStemBytes = 200;

bool IsFatForbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// Ignores case, and wants exactly one digit from 1 to 9 after COM or LPT: "com1.old" is reserved,
// "COM0" and "COM10" are not.
bool IsReservedDeviceName(const std::string& stem) {
  // The part before the first dot counts: "con.backup" is still CON.
  const std::string base = stem.substr(0, stem.find('.'));
  static constexpr const char* kThreeLetter[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* reserved : kThreeLetter) {
    if (CompareNoCase(base.c_str(), reserved) == 0) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    const std::string head = base.substr(0, 3);
    return CompareNoCase(head.c_str(), "COM") == 0 || CompareNoCase(head.c_str(), "LPT") == 0;
  }
  return false;
}

void DropTrailingDotsAndSpaces(std::string& stem) {
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
}

}  // namespace

std::string NumberedStem(const char* prefix, uint32_t number) {
  char digits[16];
  // The remainder keeps the text at five digits: 42 gives "00042", but 100000 would wrap to
  // "00000", so callers stay within kLargestStickNumber.
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(number % 100000));
  return std::string(prefix) + digits;
}

uint32_t NumberOfName(const char* name, const char* prefix, const char* videoExtension,
                      const char* thumbnailExtension) {
  const size_t prefixLength = std::strlen(prefix);
  const size_t length = std::strlen(name);
  if (length != prefixLength + kNumberDigits + std::strlen(videoExtension)) return 0;
  // The length was compared using the video's extension alone, which covers the thumbnail's only
  // if both are equally long. "M4V00042.MP4" passes with 3 + 5 + 4 = 12, and from here on the
  // reads at fixed offsets stay inside the name.
  if (std::strlen(thumbnailExtension) != std::strlen(videoExtension)) return 0;
  const std::string head(name, prefixLength);
  if (CompareNoCase(head.c_str(), prefix) != 0) return 0;
  const char* extension = name + prefixLength + kNumberDigits;
  if (CompareNoCase(extension, videoExtension) != 0 && CompareNoCase(extension, thumbnailExtension) != 0)
    return 0;
  uint32_t number = 0;
  for (size_t i = 0; i < kNumberDigits; ++i) {
    const char digit = name[prefixLength + i];
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(digit - '0');
  }
  // Five zeros also give 0, the same answer as a name of another form.
  return number;
}

std::string FatSafeStem(const char* sourcePath) {
  const char* name = sourcePath + FileNameStart(sourcePath);
  // Only the last extension goes: "a.b.mp4" gives "a.b". A dot at the very start begins no
  // extension, so ".mp4" stays whole.
  const char* lastDot = std::strrchr(name, '.');
  std::string stem(
      name, lastDot != nullptr && lastDot != name ? static_cast<size_t>(lastDot - name) : std::strlen(name));
  for (char& c : stem) {
    if (IsFatForbidden(static_cast<unsigned char>(c))) c = '_';
  }
  if (stem.size() > kMostStemBytes)
    stem.resize(static_cast<size_t>(MultibyteSpan(stem.c_str(), kMostStemBytes)));
  // Comes after the cut, which can leave a dot or space at the new end, and before the test for an
  // empty stem, since a name of dots alone vanishes here.
  DropTrailingDotsAndSpaces(stem);
  if (stem.empty()) return "VIDEO";
  if (IsReservedDeviceName(stem)) stem.insert(0, "_");
  return stem;
}

// Attempts count from 0 but the suffix from 2: attempt 1 gives "stem (2)".
std::string UniqueStemCandidate(const std::string& stem, uint32_t attempt) {
  if (attempt == 0) return stem;
  return stem + " (" + std::to_string(attempt + 1) + ")";
}
