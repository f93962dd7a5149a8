// The atomfix entry routine: parse, read, then judge or rewrite, and report.
#include <cstdint>
#include <iostream>

#include "atomfix/options/AtomfixCommandLine.h"
#include "atomfix/MovieFile.h"
#include "atomfix/reencode/ReencodeRun.h"
#include "atomfix/rewrite/TargetProbe.h"
#include "common/File.h"
#include "common/PackageVersion.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"
#include "platform/ProcessMemory.h"
#include "platform/Win32.h"

namespace {

// Result codes print in lower-case hexadecimal; the base stays set for the
// printers that follow, which set the base they need.
std::ostream& PrintCode(HRESULT code) { return std::cout << std::hex << static_cast<uint32_t>(code); }

[[nodiscard]] HRESULT ReportCantWrite(HRESULT result) {
  std::cout << "Can't write to output file" << std::endl;
  return result;
}

// The rewrite fills a new file beside the target and puts it in the
// target's place only once the samples, the tree and the close succeeded:
// the target is the old file or the whole new one, whatever happens.
[[nodiscard]] HRESULT FlushThroughReplacement(MovieFile& movie, const char* targetPath) {
  ReplacementFile replacement;
  const HRESULT created = replacement.Create(targetPath);
  if (FAILED(created)) return ReportCantWrite(created);
  // The rewrite writes the samples and the atoms through this one handle.
  RETURN_IF_FAILED(movie.Flush(replacement.Output()));
  const HRESULT committed = replacement.Commit();
  if (FAILED(committed)) return ReportCantWrite(committed);
  return S_OK;
}

[[nodiscard]] HRESULT RewriteForPsp(MovieFile& movie, const char* targetPath) {
  // Writing the source over itself would destroy the samples while they
  // are copied; the check comes before anything is opened for writing.
  if (IsSameFile(movie.SourcePath.GetText(), targetPath) || !CanWriteFile(targetPath)) {
    return ReportCantWrite(E_ACCESSDENIED);
  }
  const HRESULT prepared = movie.PrepareForPsp();
  // A source the rewrite refuses has said why; nothing is written for it.
  const HRESULT flushed = SUCCEEDED(prepared) ? FlushThroughReplacement(movie, targetPath) : S_OK;
  const HRESULT result = prepared | flushed;
  std::cout << "Flush result is ";
  PrintCode(result) << std::endl;
  return result;
}

[[nodiscard]] HRESULT ReadAndProcess(MovieFile& movie, const AtomfixCommandLine& commandLine) {
  if (!FileExists(commandLine.SourcePath.GetText())) {
    std::cout << "File not found" << std::endl;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // A FIFO would be read forever (or wait for a writer), a device has no
  // end or no movie: only files are read.
  if (IsSpecialFile(commandLine.SourcePath.GetText())) {
    std::cout << "The source is not a regular file" << std::endl;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (commandLine.Reencode != 0 && commandLine.TargetPath.Length() != 0) {
    // S_FALSE: every stream plays as it is, and the source is rewritten as usual.
    const HRESULT reencoded = ReencodeForPsp(movie, commandLine);
    if (reencoded != S_FALSE) return reencoded;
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
[[nodiscard]] HRESULT RunGuarded(MovieFile& movie, const AtomfixCommandLine& commandLine) {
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
  {
    MovieFile movie;
    movie.Options = commandLine.Options;
    movie.Given = commandLine.Given;
    if (commandLine.Brief != 0) movie.HideOutline();
    result = RunGuarded(movie, commandLine);
    WaitForKeyOnVisibleConsole();
  }
  return ExitStatusFromResult(result);
}
