/*
 * Checks the single command line string that GetCommandLineA rebuilds from separate process
 * arguments. Most tests replace the arguments through PlatformSetCommandLineForTesting and compare
 * the resulting line, or ask CommandLineIsExact whether it still represents them faithfully. One
 * test drops the replacement and compares the line with what the kernel reports for this process.
 * The fixture undoes the replacement after each test, since it is state shared by the process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CommandLineFidelity.h"
#include "platform/Win32.h"
#include "platform/posix/CommandLineForTesting.h"

namespace {

class CommandLineTest : public testing::Test {
 protected:
  // A count of -1 with a null list returns to the process's real arguments; a count of 0 would
  // instead mean an empty command line.
  ~CommandLineTest() override { PlatformSetCommandLineForTesting(-1, nullptr); }
};

TEST_F(CommandLineTest, RebuildsLineFromArguments) {
  struct Case {
    std::vector<const char*> arguments;
    const char* expected;
  };
  // Arguments are joined by one space, and those that hold a space or are empty get quotes.
  // Without quotes an empty argument would vanish from the line: "-title" followed by "" must end
  // in a visible pair.
  const Case cases[] = {
      {{"atomfix"}, "atomfix"},
      {{"atomfix", "-source", "/videos/in.mp4"}, "atomfix -source /videos/in.mp4"},
      {{"atomfix", "-source", "/videos/my clip.mp4"}, "atomfix -source \"/videos/my clip.mp4\""},
      {{"atomfix", "-title", ""}, "atomfix -title \"\""},
      {{"thumbnailer", " lead", "trail ", "two  spaces"}, "thumbnailer \" lead\" \"trail \" \"two  spaces\""},
      // Only a space makes a quoted token; tabs and quotes pass as they are.
      {{"a", "tab\there", "say\"hi\""}, "a tab\there say\"hi\""},
      {{"", "x"}, "\"\" x"},
      {{"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAC"}, "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAC\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    PlatformSetCommandLineForTesting(static_cast<int>(c.arguments.size()), c.arguments.data());
    EXPECT_STREQ(GetCommandLineA(), c.expected);
  }
}

// What the process was started with, read independently of the layer.
std::vector<std::string> OwnArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // The kernel ends each argument with a zero byte, so the bytes a, 0, 0 give "a" and then an
  // empty argument, which is kept.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

TEST_F(CommandLineTest, CapturesTheProcessArgumentsBeforeMain) {
  PlatformSetCommandLineForTesting(-1, nullptr);
  const std::string line = GetCommandLineA();
  const std::vector<std::string> arguments = OwnArguments();
  ASSERT_FALSE(arguments.empty());
  // rfind with position 0 can match only at the start, so this asks whether the line begins with
  // the program name.
  EXPECT_EQ(line.rfind(arguments[0], 0), 0u) << line;
  // gtest's own options are among the arguments when ctest runs this test.
  for (const std::string& argument : arguments) {
    if (argument.find(' ') == std::string::npos) {
      EXPECT_NE(line.find(argument), std::string::npos) << argument;
    }
  }
}

}  // namespace

namespace {

// Quotes inside an argument are copied into the line unescaped, so they cannot be told from the
// quotes put around arguments with spaces. Their position does not matter, and the program name
// counts too. Quoting for a space alone keeps the line exact, as does an empty list.
TEST_F(CommandLineTest, AnArgumentHoldingADoubleQuoteMakesTheLineInexact) {
  struct Case {
    std::vector<const char*> arguments;
    bool exact;
  };
  const Case cases[] = {
      {{"atomfix", "-source", "a b.mp4"}, true},  {{"atomfix", "-target", "sub/OUT q\"uote.mp4"}, false},
      {{"atomfix", "-target", "\"lead"}, false},  {{"atomfix", "-target", "trail\""}, false},
      {{"at\"omfix", "-source", "a.mp4"}, false}, {{}, true},
  };
  for (const Case& c : cases) {
    PlatformSetCommandLineForTesting(static_cast<int>(c.arguments.size()), c.arguments.data());
    EXPECT_EQ(platform::CommandLineIsExact(), c.exact) << GetCommandLineA();
  }
}

}  // namespace
