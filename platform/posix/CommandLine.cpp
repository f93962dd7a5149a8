// POSIX has no raw command line: GetCommandLineA rebuilds one from argv the
// way the same words would have been typed on Windows.
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "Win32.h"
#include "posix/CommandLineForTesting.h"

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

struct CommandLineState {
  std::mutex lock;
  bool built = false;
  std::string line;
};

CommandLineState& State() {
  static CommandLineState state;
  return state;
}

}  // namespace

LPSTR WINAPI GetCommandLineA() {
  CommandLineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.built) {
    state.line = JoinArguments(ProcessArguments());
    state.built = true;
  }
  return state.line.data();
}

void PlatformSetCommandLineForTesting(int argc, const char* const* argv) {
  CommandLineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.line = argc < 0 ? JoinArguments(ProcessArguments())
                               : JoinArguments(std::vector<std::string>(argv, argv + argc));
  state.built = true;
}
