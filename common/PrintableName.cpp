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

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscaped(byte, &text);
    } else if (byte == kC1Lead && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= kC1First &&
               static_cast<unsigned char>(name[i + 1]) <= kC1Last) {
      AppendEscaped(byte, &text);
      AppendEscaped(static_cast<unsigned char>(name[++i]), &text);
    } else {
      text += name[i];
    }
  }
  return text;
}
