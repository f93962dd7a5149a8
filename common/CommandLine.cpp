#include "common/CommandLine.h"

#include <cstring>

#include "common/ObjectPool.h"
#include "common/TextString.h"
#include "platform/CommandLineFidelity.h"
#include "platform/SystemConventions.h"
#include "platform/Win32.h"

namespace {

// Pending marks live on the stack; both tools' tables are far smaller.
constexpr size_t kMaxOptions = 64;

// Tokens end at a space or a double quote, which are never part of a
// multibyte character, so the bytes are taken exactly as they stand.
bool AssignToken(TextString* token, const char* start, size_t length) {
  char* data = token->Assign(nullptr, static_cast<int64_t>(length));
  if (data == nullptr) return false;
  std::memcpy(data, start, length);
  return true;
}

void ApplyValue(const OptionEntry& entry, const TextString& value) {
  if (entry.set != nullptr) *entry.set = true;
  switch (entry.kind) {
    case OptionKind::kText:
      static_cast<TextString*>(entry.field)->AssignString(value);
      break;
    case OptionKind::kNumber: {
      const int32_t number = AsciiToInt(value.GetText());
      std::memcpy(entry.field, &number, sizeof number);
      break;
    }
    case OptionKind::kNumber16: {
      const uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(AsciiToInt(value.GetText())));
      std::memcpy(entry.field, &low, sizeof low);
      break;
    }
    case OptionKind::kFlag:
      break;
    case OptionKind::kTextList:
      static_cast<std::vector<std::string>*>(entry.field)
          ->emplace_back(value.IsAbsent() ? "" : value.GetText());
      break;
  }
}

void SetFlag(const OptionEntry& entry) {
  if (entry.set != nullptr) *entry.set = true;
  const int32_t one = 1;
  std::memcpy(entry.field, &one, sizeof one);
}

}  // namespace

bool SplitCommandLine(StringPool* list, const char* text) {
  if (list == nullptr || text == nullptr) return false;
  const char* at = text;
  for (;;) {
    char terminator = ' ';
    const char* start = at;
    if (*at == '"') {
      terminator = '"';
      start = at + 1;
    }
    // Appended before its text is known, so an empty stretch still counts as a token. The text a
    // "b c" d gives a, b c, an empty token for the space after the closing quote, and d.
    TextString* token = list->NewString(true);
    if (token == nullptr) return false;
    const char* scan = start;
    while (*scan != '\0' && *scan != terminator) ++scan;
    if (scan > start && !AssignToken(token, start, static_cast<size_t>(scan - start))) return false;
    // Checked after the token is stored, so a quote left open ends with the text, and a trailing
    // space leads to one more round with an empty token.
    if (*scan == '\0') return true;
    at = scan + 1;
  }
}

bool ApplyCommandLineOptions(const char* commandLine, const OptionEntry* table, size_t count) {
  if (count > kMaxOptions) return false;
  StringPool tokens;
  if (!SplitCommandLine(&tokens, commandLine)) return false;
  bool pending[kMaxOptions] = {};
  const PoolNode* node = tokens.First();
  if (node != nullptr) node = node->next;  // the program's own path
  for (; node != nullptr; node = node->next) {
    const TextString& token = *StringPool::StringOf(node);
    const char* word = token.GetText();
    if (word != nullptr && platform::IsOptionPrefix(word[0])) {
      while (platform::IsOptionPrefix(*word)) ++word;
      for (size_t i = 0; i < count; ++i) {
        if (CompareNoCase(word, table[i].word) != 0) continue;
        if (table[i].kind == OptionKind::kFlag) {
          SetFlag(table[i]);
        } else {
          pending[i] = true;
        }
      }
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      if (!pending[i]) continue;
      ApplyValue(table[i], token);
      pending[i] = false;
    }
  }
  return true;
}

const char* CommandLineForOptions() {
  if (!platform::CommandLineIsExact()) return nullptr;
  const char* text = GetCommandLineA();
  StringPool tokens;
  if (!SplitCommandLine(&tokens, text)) return nullptr;
  for (const PoolNode* node = tokens.First(); node != nullptr; node = node->next) {
    const char* token = StringPool::StringOf(node)->GetText();
    // Only a quote in the middle of a word survives splitting, as in a"b; a token that opens with
    // a quote stops at the next one.
    if (token != nullptr && std::strchr(token, '"') != nullptr) return nullptr;
  }
  return text;
}

int32_t AsciiToInt(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  // One sign at most is taken, so "+-5" stops at the minus and gives 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulated as a magnitude and saturated, as the runtime's atoi does
  // on overflow, instead of wrapping into undefined behaviour.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // Clamping after each digit keeps the next multiplication by ten well inside 64 bits, however
    // long the number.
    if (magnitude > limit) magnitude = limit;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}
