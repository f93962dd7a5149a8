#include "atomfix/SourceRun.h"

#include <cstdint>
#include <iostream>

#include "atomfix/rewrite/TargetProbe.h"
#include "atomfix/rewrite/TargetWriter.h"
#include "common/File.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"

namespace {

[[nodiscard]] HRESULT ReportCantWrite(HRESULT result) {
  std::cout << kCantWriteTargetLine << std::endl;
  return result;
}

// The line a run that stopped on a refusal of the reader or an allocation
// failure ends with.
[[nodiscard]] HRESULT ReportStop(HRESULT code) {
  if (code == E_OUTOFMEMORY) {
    std::cout << "exception: out of memory" << std::endl;
  } else {
    std::cout << "exception: ";
    PrintCode(code) << std::endl;
  }
  return code;
}

}  // namespace

std::ostream& PrintCode(HRESULT code) { return std::cout << std::hex << static_cast<uint32_t>(code); }

HRESULT CheckSourceFile(const char* path) {
  if (!FileExists(path)) {
    std::cout << "File not found" << std::endl;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // A FIFO would be read forever (or wait for a writer), a device has no
  // end or no movie: only files are read.
  if (IsSpecialFile(path)) {
    std::cout << "The source is not a regular file" << std::endl;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  return S_OK;
}

HRESULT AnalyzeSource(MovieFile& movie, const char* path) {
  const HRESULT analyzed = movie.Analyze(path);
  movie.PrintRead();
  if (movie.Read.Refused()) return ReportStop(analyzed);
  std::cout << "Analyze result is ";
  PrintCode(analyzed) << std::endl;
  return analyzed;
}

HRESULT RequireWholeSource(const MovieFile& movie) {
  if (movie.SourceReadWhole()) return S_OK;
  std::cout << "The source could not be read whole; nothing is written" << std::endl;
  return movie.IncompleteReadReason();
}

HRESULT FlushIntoNewFile(MovieFile& movie, const char* targetPath, ReplacementFile& replacement,
                         FlushObserver* observer) {
  const HRESULT created = replacement.Create(targetPath);
  if (FAILED(created)) return ReportCantWrite(created);
  if (observer != nullptr) observer->Started(replacement.NewPath());
  // The rewrite writes the samples and the atoms through this one handle.
  const HRESULT flushed = movie.Flush(replacement.Output());
  if (observer != nullptr) observer->Finished();
  return flushed;
}

HRESULT RewriteForPsp(MovieFile& movie, const char* targetPath) {
  // Writing the source over itself would destroy the samples while they
  // are copied; the check comes before anything is opened for writing, and
  // asks about the file that was read, by whatever name.
  if (IsSameFile(movie.Source(), targetPath) || !CanWriteFile(targetPath)) {
    return ReportCantWrite(E_ACCESSDENIED);
  }
  const HRESULT prepared = movie.PrepareForPsp();
  // A source the rewrite refuses has said why; nothing is written for it.
  const HRESULT flushed = SUCCEEDED(prepared) ? movie.FlushThroughReplacement(targetPath) : S_OK;
  const HRESULT result = prepared | flushed;
  std::cout << "Flush result is ";
  PrintCode(result) << std::endl;
  return result;
}

HRESULT RunCatchingThrownResult(const std::function<HRESULT()>& step) {
  try {
    return step();
  } catch (HRESULT thrown) {
    return ReportStop(thrown);
  }
}
