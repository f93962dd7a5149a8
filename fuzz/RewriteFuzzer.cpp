// The whole rewrite on arbitrary source bytes: read, restructure for the
// PSP and write the target, with the default options of the command line.
// A target reported as written must read back as a tree without error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "AtomfixCommandLine.h"
#include "FuzzSupport.h"
#include "MovieFile.h"
#include "ResultCodes.h"

namespace {

const fuzzsupport::ScratchFile& Source() {
  static const fuzzsupport::ScratchFile file("source");
  return file;
}

const fuzzsupport::ScratchFile& Target() {
  static const fuzzsupport::ScratchFile file("target");
  return file;
}

// Reading the source ends with a thrown code for malformed input; the entry
// routine then never starts the rewrite.
bool ReadSource(MovieFile& movie) {
  try {
    movie.Analyze(Source().Path());
    return true;
  } catch (HRESULT) {
    return false;
  }
}

void CheckTargetReadsBack() {
  MovieFile reread;
  HRESULT result = S_OK;
  try {
    result = reread.Analyze(Target().Path());
  } catch (HRESULT thrown) {
    result = thrown;
  }
  if (result == kAtomfixMalformedInput) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Source().Write(data, size)) return 0;
  Target().Remove();
  MovieFile movie;
  movie.Options = AtomfixCommandLine().Options;
  if (!ReadSource(movie)) return 0;
  HRESULT result = S_OK;
  try {
    result = movie.PrepareForPsp() | movie.Flush(Target().Path());
  } catch (HRESULT) {
    return 0;
  }
  if (SUCCEEDED(result)) CheckTargetReadsBack();
  return 0;
}
