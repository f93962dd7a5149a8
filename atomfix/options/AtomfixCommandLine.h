// The command line of atomfix: its option table and what it fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atomfix/options/AtomfixOptions.h"
#include "common/TextString.h"

// Owned by the entry routine for the whole run. Paths stay empty (absent)
// until an option sets them; "config" and "map" are stored for callers that
// pass them and read by nothing.
class AtomfixCommandLine {
 public:
  // Every option field zero, then the non-zero defaults (the default frame
  // rate, 320 x 240, aspect 1:1, 24000 Hz, 2 channels, time scale 90000).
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

  // Many files in one run and the stick mode (atomfix/stick): every
  // "source" value in order (SourcePath keeps the last), the stick's root,
  // the folder that overrides the rule ("VIDEO" or "MP_ROOT"), whether a
  // source the handheld cannot play is copied anyway, and the thumbnail's
  // byte budget.
  std::vector<std::string> Sources;
  TextString StickRoot;
  TextString StickFolder;
  uint32_t Anyway = 0;
  int32_t ThumbnailMaxBytes = 8192;
  // With the target: encode again the streams a PSP cannot play, for the
  // system software FirmwareText names (X.YZ; empty: 3.30).
  uint32_t Reencode = 0;
  TextString FirmwareText;
};
