#include "atomfix/tree/AtomLabel.h"

#include "common/FourCC.h"
#include "platform/Win32.h"

namespace {

constexpr uint8_t kCopyrightSign = 0xA9;

// QuickTime's user-data types begin with the copyright sign, byte 0xA9 (its
// Latin-1 code). Printed raw it would be a lone byte that is no character of
// a UTF-8 console, so it goes out in the output code page.
std::string CopyrightSignText() {
  const WCHAR sign[] = {static_cast<WCHAR>(kCopyrightSign), 0};
  char text[8] = {};
  if (WideCharToMultiByte(CP_ACP, 0, sign, -1, text, sizeof(text), nullptr, nullptr) <= 0) return "?";
  return text;
}

}  // namespace

uint32_t AtomTypeNumber(uint32_t type) {
  uint8_t bytes[4];
  FourCCToBytes(type, bytes);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string AtomTypeText(uint32_t type) {
  uint8_t bytes[4];
  FourCCToBytes(type, bytes);
  std::string text;
  for (uint8_t byte : bytes) {
    if (byte == kCopyrightSign) {
      static const std::string sign = CopyrightSignText();
      text += sign;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

void WriteAtomLabel(std::ostream& out, int tabs, uint32_t type) {
  for (int i = 0; i < tabs; ++i) out << '\t';
  out << std::hex << AtomTypeNumber(type) << std::dec << " = " << AtomTypeText(type);
}
