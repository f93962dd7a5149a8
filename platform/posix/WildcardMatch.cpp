#include "platform/posix/WildcardMatch.h"

#include <cstring>

namespace platform {
namespace {

const char* NextCharacter(const char* text) {
  ++text;
  while ((static_cast<unsigned char>(*text) & 0xC0) == 0x80) ++text;
  return text;
}

}  // namespace

// Greedy match with one back-track point: after a mismatch the latest `*`
// takes one more character. Linear in practice, never recursive.
bool MatchesWildcard(const char* pattern, const char* name) {
  const char* starNext = nullptr;  // pattern just after the latest `*`
  const char* starName = nullptr;  // where that `*`'s run currently ends
  while (*name != '\0') {
    if (*pattern == '*') {
      starNext = ++pattern;
      starName = name;
    } else if (*pattern == '?') {
      ++pattern;
      name = NextCharacter(name);
    } else if (*pattern != '\0' && *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starNext != nullptr) {
      starName = NextCharacter(starName);
      pattern = starNext;
      name = starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

}  // namespace platform
