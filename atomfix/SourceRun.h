// The steps of one source's run that the single run and the run over many
// files share: the source checked and read, the rewrite written through a
// replacement file, the result printed.
#pragma once

#include <functional>
#include <ostream>

#include "atomfix/MovieFile.h"
#include "common/ReplacementFile.h"
#include "platform/Win32.h"

// Result codes print in lower-case hexadecimal; the base stays set for the
// printers that follow, which set the base they need.
std::ostream& PrintCode(HRESULT code);

// "File not found" for a path that names nothing, "The source is not a
// regular file" for a FIFO, a socket or a device (reading one may never
// end); S_OK for a file to read.
[[nodiscard]] HRESULT CheckSourceFile(const char* path);

// Reads the source into the movie and prints its outline and what the reader
// found; then "Analyze result is <code>", or, for a source the reader
// refused (movie.Read.Refused()), its "exception: <code>" line.
[[nodiscard]] HRESULT AnalyzeSource(MovieFile& movie, const char* path);

// A partial tree, a leaf cut short or an atom running past its parent would
// be written into a file missing what was not read: the line and the code
// that say so, or S_OK for a source read whole.
[[nodiscard]] HRESULT RequireWholeSource(const MovieFile& movie);

// Told when the new file of a write exists (its hidden path) and when the
// writing into it has ended, before it takes the target's name.
class FlushObserver {
 public:
  virtual void Started(const char* newPath) = 0;
  virtual void Finished() = 0;

 protected:
  ~FlushObserver() = default;
};

// Creates the replacement's new file beside targetPath and writes the
// prepared movie into it; the caller commits it. Prints "Can't write to
// output file" when the file cannot be made.
[[nodiscard]] HRESULT FlushIntoNewFile(MovieFile& movie, const char* targetPath, ReplacementFile& replacement,
                                       FlushObserver* observer);

// Refuses a target that is the source or cannot be written, prepares the
// movie and writes it (MovieFile::FlushThroughReplacement); prints "Flush
// result is".
[[nodiscard]] HRESULT RewriteForPsp(MovieFile& movie, const char* targetPath);

// Runs the step; a thrown bare HRESULT (allocation failure) is printed as
// "exception: ..." and returned.
[[nodiscard]] HRESULT RunCatchingThrownResult(const std::function<HRESULT()>& step);
