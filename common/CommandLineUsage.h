// The option lines of a tool's usage text, made from the very table its
// parser applies.
#pragma once

#include <cstddef>
#include <string>

#include "common/CommandLine.h"
#include "platform/Win32.h"

// One line per option, in table order, each ending in a line feed: two
// spaces, the words of the neighbouring rows that set the same field
// ("-help, -h, -?"), the value's name (none for a flag), then the meaning of
// the group's first described row. A number option adds its default, read
// from its field, so the table must be built on fields that still hold
// their defaults: "(default: 90000)", or, for a row that records whether the
// command line gave it (Recorded), "(default: " + recordedDefault + ", else
// 320)". The meanings start in one column.
std::string OptionUsage(const OptionEntry* table, size_t count, const char* recordedDefault);

template <size_t N>
std::string OptionUsage(const OptionEntry (&table)[N], const char* recordedDefault) {
  return OptionUsage(table, N, recordedDefault);
}

// The sentence on how option words are written, for the line before the
// options: "-", and on Windows also "/", any run of them, any letter case.
std::string OptionRulesUsage();

// A result a run can end with, and what it means to the user.
struct ExitMeaning {
  HRESULT result;
  const char* meaning;
};

// The exit statuses of rows, heading line first, and "any other failure"
// last. On POSIX each line is a status as ExitStatusFromResult folds the
// result (rows folded into one status share its line); on Windows, where the
// exit code is the whole result, each line is a result code.
std::string ExitStatusUsage(const ExitMeaning* rows, size_t count);

template <size_t N>
std::string ExitStatusUsage(const ExitMeaning (&rows)[N]) {
  return ExitStatusUsage(rows, N);
}

// The last line of a usage text: where the tool's manual is.
std::string ManualPointer(const char* tool);
