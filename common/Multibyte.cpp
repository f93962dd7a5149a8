#include "common/Multibyte.h"

#include <cstring>

#include "platform/Win32.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes a UTF-8 lead byte announces; 1 for ASCII and for bytes that cannot
// start a sequence.
size_t AnnouncedLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

size_t MultibyteSpan(const char* source, size_t limit) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(source);
  size_t taken = 0;
  while (taken < limit && bytes[taken] != 0) {
    const size_t announced = AnnouncedLength(bytes[taken]);
    const size_t available = announced < limit - taken ? announced : limit - taken;
    size_t length = 1;
    while (length < available && IsContinuation(bytes[taken + length])) ++length;
    // Nothing past limit is read: a sequence whose bytes so far are all
    // there but whose end lies beyond limit would be cut, so stop before it.
    if (length == available && available < announced) break;
    // A lead byte without its continuation bytes is a character of its own.
    taken += (length == announced) ? announced : 1;
  }
  return taken;
}

size_t MultibyteCopy(char* destination, const char* source, size_t count) {
  const size_t taken = MultibyteSpan(source, count);
  std::memmove(destination, source, taken);
  std::memset(destination + taken, 0, count - taken);
  return taken;
}

size_t MultibyteConcat(char* destination, const char* source, size_t count) {
  const size_t existing = std::strlen(destination);
  const size_t taken = MultibyteSpan(source, count);
  std::memmove(destination + existing, source, taken);
  destination[existing + taken] = '\0';
  return taken;
}

int CompareAsciiNoCase(const char* a, const char* b) {
  const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
  for (;; ++left, ++right) {
    unsigned char l = *left;
    unsigned char r = *right;
    if (l >= 'A' && l <= 'Z') l = static_cast<unsigned char>(l - 'A' + 'a');
    if (r >= 'A' && r <= 'Z') r = static_cast<unsigned char>(r - 'A' + 'a');
    if (l != r) return l < r ? -1 : 1;
    if (l == 0) return 0;
  }
}

bool IsTrailingBackslash(const char* text, size_t length) {
  if (length == 0 || text[length - 1] != '\\') return false;
  return length == 1 || !IsDBCSLeadByte(static_cast<BYTE>(text[length - 2]));
}
