// The atomfix entry routine: parse, read, then judge or rewrite, and report.
#include <cstdint>
#include <iostream>

#include "atomfix/options/AtomfixCommandLine.h"
#include "atomfix/MovieFile.h"
#include "atomfix/SourceRun.h"
#include "atomfix/stick/ManyFilesRun.h"
#include "atomfix/reencode/ReencodeRun.h"
#include "common/PackageVersion.h"
#include "common/ResultCodes.h"
#include "platform/ProcessMemory.h"
#include "platform/Win32.h"

namespace {

[[nodiscard]] HRESULT ReadAndProcess(MovieFile& movie, const AtomfixCommandLine& commandLine) {
  RETURN_IF_FAILED(CheckSourceFile(commandLine.SourcePath.GetText()));
  if (commandLine.Reencode != 0 && commandLine.TargetPath.Length() != 0) {
    // S_FALSE: every stream plays as it is, and the source is rewritten as usual.
    const HRESULT reencoded = ReencodeForPsp(movie, commandLine);
    if (reencoded != S_FALSE) return reencoded;
  }
  // A source the reader refused has said why and ends the run.
  const HRESULT analyzed = AnalyzeSource(movie, commandLine.SourcePath.GetText());
  if (movie.Read.Refused()) return analyzed;
  if (commandLine.TargetPath.Length() != 0) {
    RETURN_IF_FAILED(RequireWholeSource(movie));
    return RewriteForPsp(movie, commandLine.TargetPath.GetText());
  }
  return movie.CheckPspCompatibility();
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
  platform::KeepFreedBlocksForReuse();
  AtomfixCommandLine commandLine;
  (void)commandLine.Parse();  // always succeeds; an empty source path is the refusal
  // Asked for before anything is read, and answered at once: no key wait,
  // since whoever asked has the answer on the screen already.
  if (commandLine.HelpWanted != 0) {
    std::cout << AtomfixCommandLine::Usage() << std::flush;
    return ExitStatusFromResult(S_OK);
  }
  if (commandLine.VersionWanted != 0) {
    std::cout << "atomfix " << PackageVersion() << std::endl;
    return ExitStatusFromResult(S_OK);
  }
  if (commandLine.SourcePath.Length() == 0) {
    std::cout << "Invalid arguments" << std::endl;
    // Standard output stays the one line that scripts read.
    std::cerr << "Try 'atomfix -help'." << std::endl;
    return ExitStatusFromResult(kAtomfixInvalidArguments);
  }

  HRESULT result = S_OK;
  if (IsManyFilesRun(commandLine)) {
    result = RunManyFiles(commandLine);
    WaitForKeyOnVisibleConsole();
    return ExitStatusFromResult(result);
  }
  {
    MovieFile movie;
    movie.Options = commandLine.Options;
    movie.Given = commandLine.Given;
    if (commandLine.Brief != 0) movie.HideOutline();
    result = RunCatchingThrownResult([&] { return ReadAndProcess(movie, commandLine); });
    WaitForKeyOnVisibleConsole();
  }
  return ExitStatusFromResult(result);
}
