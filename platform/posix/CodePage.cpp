// The ANSI code page is UTF-8: conversion to and from UTF-16, and the
// narrow-text calls that must keep multibyte characters whole.
#include <climits>
#include <cstring>

#include "platform/posix/ErrnoMapping.h"

using platform::Fail;

namespace {

constexpr char32_t kLastBasicPlaneCodePoint = 0xFFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kSupplementaryOffset = 0x10000;

bool IsUtf8CodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes a sequence claims by its first byte; 0 for a byte that cannot
// begin one (a continuation byte, C0, C1 or F5 to FF).
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Reads one code point; returns the bytes it took, or 0 for a truncated,
// overlong or out-of-range sequence or an encoded surrogate.
size_t DecodeUtf8(const unsigned char* text, size_t available, char32_t* codePoint) {
  const size_t length = SequenceLength(text[0]);
  if (length == 0 || length > available) return 0;
  if (length == 1) {
    *codePoint = text[0];
    return 1;
  }
  char32_t value = text[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(text[i])) return 0;
    value = (value << 6) | (text[i] & 0x3F);
  }
  constexpr char32_t kSmallestForLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallestForLength[length] || value > 0x10FFFF) return 0;
  if (value >= kFirstSurrogate && value <= kLastSurrogate) return 0;
  *codePoint = value;
  return length;
}

// One pass of a conversion: counts the output units in *count and, when
// `out` is set, writes them there (the caller has checked the room).
bool Utf8ToUtf16(const unsigned char* text, size_t length, char16_t* out, size_t* count) {
  size_t units = 0;
  for (size_t position = 0; position < length;) {
    char32_t codePoint = 0;
    const size_t taken = DecodeUtf8(text + position, length - position, &codePoint);
    if (taken == 0) return false;
    position += taken;
    if (codePoint <= kLastBasicPlaneCodePoint) {
      if (out != nullptr) out[units] = static_cast<char16_t>(codePoint);
      ++units;
      continue;
    }
    const char32_t offset = codePoint - kSupplementaryOffset;
    if (out != nullptr) {
      out[units] = static_cast<char16_t>(kFirstSurrogate + (offset >> 10));
      out[units + 1] = static_cast<char16_t>(kFirstLowSurrogate + (offset & 0x3FF));
    }
    units += 2;
  }
  *count = units;
  return true;
}

// Reads one code point from UTF-16; returns the units it took, or 0 for a
// surrogate without its partner.
size_t DecodeUtf16(const char16_t* text, size_t available, char32_t* codePoint) {
  const char32_t first = text[0];
  if (first < kFirstSurrogate || first > kLastSurrogate) {
    *codePoint = first;
    return 1;
  }
  if (first >= kFirstLowSurrogate || available < 2) return 0;
  const char32_t second = text[1];
  if (second < kFirstLowSurrogate || second > kLastSurrogate) return 0;
  *codePoint = kSupplementaryOffset + ((first - kFirstSurrogate) << 10) + (second - kFirstLowSurrogate);
  return 2;
}

size_t EncodeUtf8(char32_t codePoint, unsigned char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  const size_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  constexpr unsigned char kLeadMarker[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  out[0] = static_cast<unsigned char>(kLeadMarker[length] | codePoint);
  return length;
}

bool Utf16ToUtf8(const char16_t* text, size_t length, char* out, size_t* count) {
  size_t bytes = 0;
  for (size_t position = 0; position < length;) {
    char32_t codePoint = 0;
    const size_t taken = DecodeUtf16(text + position, length - position, &codePoint);
    if (taken == 0) return false;
    position += taken;
    unsigned char encoded[4];
    const size_t size = EncodeUtf8(codePoint, encoded);
    if (out != nullptr) std::memcpy(out + bytes, encoded, size);
    bytes += size;
  }
  *count = bytes;
  return true;
}

size_t WideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Win32's counting rules, shared by both directions: an input count of -1
// means "up to and with the terminator", an output size of 0 asks for the
// size needed. Returns the input length in units, or 0 (error stored) when
// the arguments are unusable.
template <typename Unit>
size_t CheckConversionArguments(UINT codePage, const Unit* input, int inputCount, const void* output,
                                int outputCount, size_t (*lengthOf)(const Unit*)) {
  if (!IsUtf8CodePage(codePage) || input == nullptr || inputCount == 0 || inputCount < -1 ||
      outputCount < 0 || (output == nullptr && outputCount != 0)) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t length = inputCount == -1 ? lengthOf(input) + 1 : static_cast<size_t>(inputCount);
  if (length > INT_MAX) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return length;
}

template <typename In, typename Out>
int Convert(const In* input, size_t length, Out* output, int outputCount,
            bool (*convert)(const In*, size_t, Out*, size_t*)) {
  size_t needed = 0;
  if (!convert(input, length, nullptr, &needed)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (needed > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
  if (outputCount == 0) return static_cast<int>(needed);
  if (needed > static_cast<size_t>(outputCount)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  convert(input, length, output, &needed);
  return static_cast<int>(needed);
}

size_t NarrowLength(const unsigned char* text) { return std::strlen(reinterpret_cast<const char*>(text)); }

// Where a copy of `limit` bytes must end so that it does not cut the
// character that straddles the limit. A stray continuation byte belongs to
// no character and may be cut anywhere.
size_t WholeCharactersEnd(const char* text, size_t limit) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  if (!IsContinuation(bytes[limit])) return limit;
  size_t lead = limit;
  for (int step = 0; step < 3 && lead > 0 && IsContinuation(bytes[lead]); ++step) --lead;
  return lead + SequenceLength(bytes[lead]) > limit ? lead : limit;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wideChar, int wideCharCount) {
  const auto* input = reinterpret_cast<const unsigned char*>(multiByte);
  const size_t length =
      CheckConversionArguments(codePage, input, multiByteCount, wideChar, wideCharCount, NarrowLength);
  if (length == 0) return 0;
  return Convert(input, length, wideChar, wideCharCount, Utf8ToUtf16);
}

// Nothing is ever replaced by a default character: text that UTF-8 cannot
// hold (a lone surrogate) fails instead.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR /*defaultChar*/,
                               BOOL* usedDefaultChar) {
  if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
  const size_t length =
      CheckConversionArguments(codePage, wideChar, wideCharCount, multiByte, multiByteCount, WideLength);
  if (length == 0) return 0;
  return Convert(wideChar, length, multiByte, multiByteCount, Utf16ToUtf8);
}

BOOL WINAPI IsDBCSLeadByte(BYTE /*testChar*/) { return FALSE; }

LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength) {
  if (destination == nullptr || source == nullptr) return nullptr;
  if (maxLength <= 0) return destination;
  const size_t limit = static_cast<size_t>(maxLength) - 1;
  size_t length = strnlen(source, limit);
  if (length == limit && source[length] != '\0') length = WholeCharactersEnd(source, limit);
  std::memmove(destination, source, length);
  destination[length] = '\0';
  return destination;
}
