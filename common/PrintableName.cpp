/*
 * Makes a name printable in one pass. At each position SequenceLength tells a valid multi-byte
 * UTF-8 sequence from a single byte, which is then copied or written out through AppendEscaped.
 * Bytes are compared as unsigned char, since a plain char may be negative and would fail the range
 * tests.
 */
#include "common/PrintableName.h"

#include <cstddef>

namespace {

constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 of U+0080 to U+00BF
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;

void AppendEscaped(unsigned char byte, std::string* text) {
  constexpr char kDigits[] = "0123456789abcdef";
  *text += "\\x";
  *text += kDigits[byte >> 4];
  *text += kDigits[byte & 0x0F];
}

// The bounds test comes first, so a sequence cut off by the end of the name is rejected without
// reading past it.
bool IsContinuation(std::string_view name, size_t i) {
  return i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence of two or more bytes at i (no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
size_t SequenceLength(std::string_view name, size_t i) {
  const auto lead = static_cast<unsigned char>(name[i]);
  size_t length;
  unsigned char secondMin = 0x80;
  unsigned char secondMax = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte below A0 would be an overlong form of something under U+0800; after
    // ED, one above 9F would be a surrogate.
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0, a second byte below 90 would encode a value under U+10000; after F4, one above 8F
    // would exceed U+10FFFF.
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else {
    return 0;
  }
  if (i + 1 >= name.size()) return 0;
  const auto second = static_cast<unsigned char>(name[i + 1]);
  if (second < secondMin || second > secondMax) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!IsContinuation(name, i + k)) return 0;
  }
  return length;
}

// Reads the byte at i + 1 unchecked, so the caller must first know that a two-byte sequence starts
// at i.
bool IsC1Control(std::string_view name, size_t i) {
  const auto second = static_cast<unsigned char>(name[i + 1]);
  return static_cast<unsigned char>(name[i]) == kC1Lead && second >= kC1First && second <= kC1Last;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const size_t length = byte >= 0x80 ? SequenceLength(name, i) : 0;
    if (length == 2 && IsC1Control(name, i)) {
      AppendEscaped(byte, &text);
      AppendEscaped(static_cast<unsigned char>(name[i + 1]), &text);
      i += 2;
    } else if (length > 0) {
      text.append(name.substr(i, length));
      i += length;
    } else {
      // Plain ASCII and bytes outside any valid sequence arrive here, one at a time. A name ending
      // in the incomplete pair E2 82 keeps E2 as it is and shows the 82 as \x82.
      const bool control = byte < 0x20 || byte == 0x7F || (byte >= kC1First && byte <= kC1Last);
      if (control) {
        AppendEscaped(byte, &text);
      } else {
        text += name[i];
      }
      ++i;
    }
  }
  return text;
}
