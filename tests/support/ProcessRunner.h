// Runs a program the way a script would: no shell, standard input from
// /dev/null, standard output and standard error captured.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  // The exit status (0..255), or -1 when the program could not be started or
  // was ended by a signal (signalNumber then says which).
  int exitStatus = -1;
  int signalNumber = 0;
  // The largest resident size of the program, or of any program it waited
  // for, in KiB.
  long peakResidentKb = 0;
  std::string out;
  std::string err;
};

// program is a path (no search of PATH unless it has no slash); arguments do
// not include the program itself.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments);

struct TerminalResult {
  int exitStatus = -1;  // as in ProcessResult
  std::string out;      // what the program wrote to the terminal, "\r" removed
  bool sawPrompt = false;
  bool waitedAtPrompt = false;  // still running a while after the prompt appeared
  bool timedOut = false;        // had to be killed
};

// Runs a program on a pseudo-terminal of its own, as if started by hand: its
// standard input and output are that terminal. When its output shows prompt,
// checks that it is waiting, then types key. A program that neither ends
// nor prompts within timeoutMs is killed. The terminal reports columns x rows
// as its size; 0 x 0 (no size) unless given.
TerminalResult RunInTerminal(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& prompt, const std::string& key, int timeoutMs = 10000,
                             unsigned short columns = 0, unsigned short rows = 0);

// The lines of a captured output, line feeds removed; a last line without a
// line feed counts as a line.
std::vector<std::string> SplitLines(const std::string& text);

// lines without those of atomfix's playback report ("PSP playback: ..."),
// for tests of the lines around it.
std::vector<std::string> WithoutPlaybackReport(std::vector<std::string> lines);

}  // namespace testsupport
