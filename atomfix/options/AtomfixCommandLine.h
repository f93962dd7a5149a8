// The command line of atomfix: its option table and what it fills.
#pragma once

#include <cstdint>
#include <string>

#include "atomfix/options/AtomfixOptions.h"
#include "common/TextString.h"

// Owned by the entry routine for the whole run. Paths stay empty (absent)
// until an option sets them; "config" and "map" are stored for callers that
// pass them and read by nothing.
class AtomfixCommandLine {
 public:
  // Every option field zero, then the non-zero defaults (30000/1001 frames,
  // 320 x 240, aspect 1:1, 24000 Hz, 2 channels, time scale 90000).
  AtomfixCommandLine();

  // Applies the process's own command line, or nothing when a word holds a
  // double quote (CommandLineForOptions). Always S_OK: whether the result
  // is usable (a source path) is the caller's judgement.
  [[nodiscard]] HRESULT Parse();
  // Applies the given command line, first token being the program path.
  // When the text cannot be split, nothing is applied.
  [[nodiscard]] HRESULT ParseText(const char* commandLine);

  // The text -help prints: the synopsis, one line per option of the table
  // the parser applies (its value and default), the exit statuses and where
  // the manual is. Every line ends in a line feed.
  static std::string Usage();

  TextString ConfigText;
  TextString SourcePath;
  TextString TargetPath;
  AtomfixOptions Options;
  OptionsGiven Given;  // which settings the command line set
  TextString MapText;
  // Flags, 1 when given: print the usage, or the version, and do nothing
  // else; leave out the outline of the atoms.
  uint32_t HelpWanted = 0;
  uint32_t VersionWanted = 0;
  uint32_t Brief = 0;
  // With the target: encode again the streams a PSP cannot play, for the
  // system software FirmwareText names (X.YZ; empty: 3.30).
  uint32_t Reencode = 0;
  TextString FirmwareText;
};
