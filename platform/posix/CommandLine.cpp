// POSIX has no raw command line: GetCommandLineA rebuilds one from argv the
// way the same words would have been typed on Windows.
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CommandLineFidelity.h"
#include "platform/Win32.h"
#include "platform/posix/CommandLineForTesting.h"

namespace {

// Copied before main: glibc hands every .init_array function the process's
// argc, argv and environment. A copy, because programs (test runners among
// them) may rearrange argv, while the command line stays what was typed.
std::vector<std::string>& CapturedArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
bool argumentsCaptured = false;

__attribute__((constructor)) void CaptureArguments(int argc, char** argv, char** /*environment*/) {
  if (argv == nullptr) return;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) CapturedArguments().emplace_back(argv[i]);
  argumentsCaptured = true;
}

// For C libraries that pass nothing to constructors.
std::vector<std::string> ArgumentsFromProcFile() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> ProcessArguments() {
  return argumentsCaptured ? CapturedArguments() : ArgumentsFromProcFile();
}

// The programs split their command line at spaces and take a double-quoted
// run as one token, so an element with a space, or an empty one, is quoted.
std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (i > 0) line += ' ';
    const bool quote = argument.empty() || argument.find(' ') != std::string::npos;
    if (quote) line += '"';
    line += argument;
    if (quote) line += '"';
  }
  return line;
}

// A double quote inside an argument would end or start a quoted token of
// the rebuilt text: the words would split differently ("a b\"c" becomes
// two tokens, a leading quote swallows the rest of the line).
bool HoldsDoubleQuote(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.find('"') != std::string::npos) return true;
  }
  return false;
}

struct CommandLineState {
  std::mutex lock;
  bool built = false;
  bool exact = true;
  std::string line;

  void Build(const std::vector<std::string>& arguments) {
    line = JoinArguments(arguments);
    exact = !HoldsDoubleQuote(arguments);
    built = true;
  }
};

CommandLineState& State() {
  static CommandLineState state;
  return state;
}

}  // namespace

LPSTR WINAPI GetCommandLineA() {
  CommandLineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.built) state.Build(ProcessArguments());
  return state.line.data();
}

bool platform::CommandLineIsExact() {
  CommandLineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.built) state.Build(ProcessArguments());
  return state.exact;
}

void PlatformSetCommandLineForTesting(int argc, const char* const* argv) {
  CommandLineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.Build(argc < 0 ? ProcessArguments() : std::vector<std::string>(argv, argv + argc));
}
