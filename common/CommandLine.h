// The command-line tokenizer and the option scheme both tools follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StringPool;
class TextString;

// Appends the tokens of text to list, one TextString each, in order. Only
// the space separates tokens; a token that starts with a double quote runs
// to the next double quote (or the end of the text), and the quotes are not
// part of it. There is no escape character. Two spaces in a row, a space
// after a closing quote and a trailing space each yield an empty (absent)
// token; an empty text yields one. False when list or text is null or a
// token cannot be allocated (the tokens appended so far stay).
bool SplitCommandLine(StringPool* list, const char* text);

enum class OptionKind {
  kText,      // TextString: a copy of the value (an empty token: present, empty)
  kNumber,    // 32-bit integer: atoi of the value
  kNumber16,  // 16-bit integer: the low 16 bits of atoi of the value
  kFlag,      // 32-bit integer set to 1 by the word itself; takes no value
  kTextList,  // std::vector<std::string>: each value appended (an empty token: an empty text)
};

// One row of a tool's option table. Build rows with the functions below so
// the field type matches the kind. The same table that the parser applies
// gives the tool's usage text (OptionUsage), so a row added later is listed
// as soon as it is parsed.
struct OptionEntry {
  const char* word;  // matched ignoring the case of ASCII letters
  OptionKind kind;
  void* field;
  bool* set = nullptr;  // where given: made true once the row sets its field
  // For the usage text only: what the value is ("pixels"; null: named after
  // the kind) and one short phrase on what the option does.
  const char* valueName = nullptr;
  const char* meaning = nullptr;
};

inline OptionEntry TextOption(const char* word, TextString* field) {
  return {word, OptionKind::kText, field};
}
inline OptionEntry NumberOption(const char* word, int32_t* field) {
  return {word, OptionKind::kNumber, field};
}
inline OptionEntry NumberOption(const char* word, uint32_t* field) {
  return {word, OptionKind::kNumber, field};
}
inline OptionEntry Number16Option(const char* word, int16_t* field) {
  return {word, OptionKind::kNumber16, field};
}
inline OptionEntry Number16Option(const char* word, uint16_t* field) {
  return {word, OptionKind::kNumber16, field};
}
inline OptionEntry FlagOption(const char* word, int32_t* field) { return {word, OptionKind::kFlag, field}; }
inline OptionEntry FlagOption(const char* word, uint32_t* field) { return {word, OptionKind::kFlag, field}; }
// Every value the word takes, in order: the word may be given many times.
inline OptionEntry TextListOption(const char* word, std::vector<std::string>* field) {
  return {word, OptionKind::kTextList, field};
}

// The row, also recording in *set whether the command line set its field:
// a value reached it, or the flag's word was given. A word left without a
// value sets nothing.
inline OptionEntry Recorded(OptionEntry entry, bool* set) {
  entry.set = set;
  return entry;
}

// The row, with its value's name and its meaning for the usage text.
inline OptionEntry Described(OptionEntry entry, const char* valueName, const char* meaning) {
  entry.valueName = valueName;
  entry.meaning = meaning;
  return entry;
}

// True when a token starting with c is an option word: '-' everywhere, and
// '/' on Windows only (on POSIX a token starting with '/' is an absolute path).
bool IsOptionPrefix(char c);

// Applies commandLine to the fields of table:
//  - the first token (the program's path) is skipped;
//  - an option word (see IsOptionPrefix; every leading prefix character is
//    skipped, nothing after the word is split off) matching a value option
//    sets its pending mark, a flag option sets its field to 1, no match is
//    ignored; marks survive until a value arrives;
//  - any other token, an empty one too, is a value given to every pending
//    option in table order, clearing their marks; a value with no mark set
//    is ignored.
// When the text cannot be split (or the table has more than 64 rows)
// nothing at all is applied and it returns false; otherwise true.
bool ApplyCommandLineOptions(const char* commandLine, const OptionEntry* table, size_t count);

template <size_t N>
bool ApplyCommandLineOptions(const char* commandLine, const OptionEntry (&table)[N]) {
  return ApplyCommandLineOptions(commandLine, table, N);
}

// The process's command line (GetCommandLineA) for ApplyCommandLineOptions,
// or null when it cannot be trusted to say what was typed: a word holds a
// double quote (no file name can, on Windows, and on POSIX such an argument
// cannot pass through the rebuilt text at all). Null applies no option, so
// the source stays empty and each tool refuses its arguments.
const char* CommandLineForOptions();

// The C runtime's atoi: leading white space, an optional sign, decimal
// digits up to the first other character; no digits (or null) give 0. Out
// of range values saturate instead of being undefined.
int32_t AsciiToInt(const char* text);
