// The atomfix entry routine: parse, read, then judge or rewrite, and report.
#include <cstdint>
#include <iostream>

#include "AtomfixCommandLine.h"
#include "MovieFile.h"
#include "ResultCodes.h"
#include "TargetProbe.h"
#include "Win32.h"

namespace {

// Result codes print in lower-case hexadecimal; the base stays set for the
// printers that follow, which set the base they need.
std::ostream& PrintCode(HRESULT code) { return std::cout << std::hex << static_cast<uint32_t>(code); }

HRESULT RewriteForPsp(MovieFile& movie, const char* targetPath) {
  // Writing the source over itself would destroy the samples while they
  // are copied; the check comes before anything is opened for writing.
  if (IsSameFile(movie.SourcePath.GetText(), targetPath) || !CanWriteFile(targetPath)) {
    std::cout << "Can't write to output file" << std::endl;
    return E_ACCESSDENIED;
  }
  const HRESULT prepared = movie.PrepareForPsp();
  // A source the rewrite refuses has said why; nothing is written for it.
  const HRESULT flushed = SUCCEEDED(prepared) ? movie.Flush(targetPath) : S_OK;
  const HRESULT result = prepared | flushed;
  std::cout << "Flush result is ";
  PrintCode(result) << std::endl;
  return result;
}

HRESULT ReadAndProcess(MovieFile& movie, const AtomfixCommandLine& commandLine) {
  if (!FileExists(commandLine.SourcePath.GetText())) {
    std::cout << "File not found" << std::endl;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  const HRESULT analyzed = movie.Analyze(commandLine.SourcePath.GetText());
  std::cout << "Analyze result is ";
  PrintCode(analyzed) << std::endl;
  if (commandLine.TargetPath.Length() != 0) {
    // A partial tree, a leaf cut short or an atom running past its parent
    // would be written into a file missing what was not read.
    if (!movie.SourceReadWhole()) {
      std::cout << "The source could not be read whole; nothing is written" << std::endl;
      return movie.IncompleteReadReason();
    }
    return RewriteForPsp(movie, commandLine.TargetPath.GetText());
  }
  return movie.CheckPspCompatibility();
}

// Only a bare HRESULT is ever thrown (allocation failure, malformed input).
HRESULT RunGuarded(MovieFile& movie, const AtomfixCommandLine& commandLine) {
  try {
    return ReadAndProcess(movie, commandLine);
  } catch (HRESULT thrown) {
    if (thrown == E_OUTOFMEMORY) {
      std::cout << "exception: out of memory" << std::endl;
    } else {
      std::cout << "exception: ";
      PrintCode(thrown) << std::endl;
    }
    return thrown;
  }
}

// Someone who started the program by hand gets to read the output; a hidden
// console (a script, a pipe, another program) never waits.
void WaitForKeyOnVisibleConsole() {
  if (!IsWindowVisible(GetConsoleWindow())) return;
  std::cout << "Press any key to exit" << std::endl;
  _getch();
}

}  // namespace

int main() {
  AtomfixCommandLine commandLine;
  commandLine.Parse();
  if (commandLine.SourcePath.Length() == 0) {
    std::cout << "Invalid arguments" << std::endl;
    return ExitStatusFromResult(kAtomfixInvalidArguments);
  }

  HRESULT result = S_OK;
  {
    MovieFile movie;
    movie.Options = commandLine.Options;
    result = RunGuarded(movie, commandLine);
    WaitForKeyOnVisibleConsole();
  }
  return ExitStatusFromResult(result);
}
