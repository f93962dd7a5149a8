#include "common/CommandLineUsage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ResultCodes.h"
#include "platform/SystemConventions.h"
#include "common/TextString.h"

namespace {

// Wider word lists than this push their meaning along instead of moving the
// column for every option.
constexpr size_t kMaxWordsColumn = 28;

struct UsageLine {
  std::string words;
  const OptionEntry* described;  // the row whose meaning and default are shown
};

std::string ValueName(const OptionEntry& entry) {
  if (entry.kind == OptionKind::kFlag) return {};
  if (entry.valueName != nullptr) return entry.valueName;
  return entry.kind == OptionKind::kText ? "text" : "n";
}

// The field as the parser would leave it untouched, in the kind's width.
std::string DefaultNumber(const OptionEntry& entry) {
  if (entry.kind == OptionKind::kNumber16) {
    uint16_t value = 0;
    std::memcpy(&value, entry.field, sizeof value);
    return std::to_string(value);
  }
  int32_t value = 0;
  std::memcpy(&value, entry.field, sizeof value);
  return std::to_string(value);
}

std::string DefaultText(const OptionEntry& entry, const char* recordedDefault) {
  if (entry.kind != OptionKind::kNumber && entry.kind != OptionKind::kNumber16) return {};
  if (entry.set != nullptr && recordedDefault != nullptr) {
    return " (default: " + std::string(recordedDefault) + ", else " + DefaultNumber(entry) + ")";
  }
  return " (default: " + DefaultNumber(entry) + ")";
}

// Neighbouring rows that set one field are one option under several words
// (-help, -h, -?); the value's name is said once, after the last of them.
// A neighbouring row of the same word (one word filling two fields) is the
// same option again and adds nothing.
std::vector<UsageLine> GroupRows(const OptionEntry* table, size_t count) {
  std::vector<UsageLine> lines;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && CompareNoCase(table[i].word, table[i - 1].word) == 0) continue;
    const bool sameOption = i > 0 && table[i].field == table[i - 1].field;
    if (!sameOption) {
      lines.push_back({"-" + std::string(table[i].word), &table[i]});
      continue;
    }
    lines.back().words += ", -" + std::string(table[i].word);
    if (lines.back().described->meaning == nullptr) lines.back().described = &table[i];
  }
  for (UsageLine& line : lines) {
    const std::string value = ValueName(*line.described);
    if (!value.empty()) line.words += " " + value;
  }
  return lines;
}

}  // namespace

std::string OptionUsage(const OptionEntry* table, size_t count, const char* recordedDefault) {
  const std::vector<UsageLine> lines = GroupRows(table, count);
  size_t column = 0;
  for (const UsageLine& line : lines) {
    if (line.words.size() <= kMaxWordsColumn && line.words.size() > column) column = line.words.size();
  }
  std::string text;
  for (const UsageLine& line : lines) {
    const OptionEntry& entry = *line.described;
    text += "  " + line.words;
    const size_t padding = line.words.size() < column ? column - line.words.size() : 0;
    text += std::string(padding + 2, ' ');
    const std::string defaultText = DefaultText(entry, recordedDefault);
    if (entry.meaning != nullptr) {
      text += entry.meaning + defaultText;
    } else if (!defaultText.empty()) {
      text += defaultText.substr(1);  // no meaning before it: no space either
    }
    while (text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

std::string OptionRulesUsage() {
  if (platform::IsOptionPrefix('/')) {
    return "Options (an option word starts with any run of - or /, in any letter case;\n"
           "its value is the next word, quoted when it holds spaces):\n";
  }
  return "Options (an option word starts with any run of -, in any letter case; its\n"
         "value is the next word, quoted when it holds spaces):\n";
}

std::string ExitStatusUsage(const ExitMeaning* rows, size_t count) {
  if (platform::kExitCodeHoldsAResult) {
    std::string text = "Exit code, the result of the run:\n";
    for (size_t i = 0; i < count; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08x",
                    static_cast<unsigned>(static_cast<uint32_t>(rows[i].result)));
      text += "  " + std::string(code) + "  " + rows[i].meaning + "\n";
    }
    return text + "  any other   any other failure\n";
  }
  std::vector<ExitMeaning> all(rows, rows + count);
  all.push_back({E_FAIL, "any other failure"});
  std::string text = "Exit status:\n";
  int lastStatus = -1;
  for (const ExitMeaning& row : all) {
    const int status = ExitStatusFromResult(row.result);
    if (status == lastStatus) {
      text.back() = ',';
      text += std::string(" or ") + row.meaning + "\n";
      continue;
    }
    text += "  " + std::to_string(status) + "  " + row.meaning + "\n";
    lastStatus = status;
  }
  return text;
}

std::string ManualPointer(const char* tool) {
  if (!platform::kManualIsAManPage) return "Manual: README.txt beside " + std::string(tool) + ".exe\n";
  return "Manual: man " + std::string(tool) + "\n";
}
