// The whole rewrite on arbitrary source bytes: read, restructure for the
// PSP and write the target, with the default options of the command line,
// in the order the entry routine follows. A target reported as written must
// read back whole and pass the PSP verdict: anything else is a false success.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "atomfix/options/AtomfixCommandLine.h"
#include "atomfix/MovieFile.h"
#include "common/ResultCodes.h"
#include "fuzz/FuzzSupport.h"

namespace {

const fuzzsupport::ScratchFile& Source() {
  static const fuzzsupport::ScratchFile file("source");
  return file;
}

const fuzzsupport::ScratchFile& Target() {
  static const fuzzsupport::ScratchFile file("target");
  return file;
}

[[noreturn]] void FalseSuccess(const char* what, HRESULT result) {
  std::fprintf(stderr, "the rewrite reported success but %s: %08x\n", what, static_cast<unsigned>(result));
  std::abort();
}

// The entry routine rewrites only a source that was read whole; only
// allocation failure is thrown.
bool ReadSource(MovieFile& movie) {
  try {
    return SUCCEEDED(movie.Analyze(Source().Path()));
  } catch (HRESULT) {
    return false;
  }
}

void CheckTarget() {
  MovieFile target;
  HRESULT result = S_OK;
  try {
    result = target.Analyze(Target().Path());
  } catch (HRESULT thrown) {
    FalseSuccess("the target does not read back", thrown);
  }
  if (FAILED(result)) FalseSuccess("the target does not read back", result);
  result = target.CheckPspCompatibility();
  if (result != kPspCompatible) FalseSuccess("the target fails the PSP verdict", result);
}

// True when the target was written and must be checked.
bool Rewrite() {
  MovieFile movie;
  movie.Options = AtomfixCommandLine().Options;
  if (!ReadSource(movie)) return false;
  try {
    // A source the rewrite refuses is not written.
    return SUCCEEDED(movie.PrepareForPsp()) && SUCCEEDED(movie.FlushThroughReplacement(Target().Path()));
  } catch (HRESULT) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Source().Write(data, size)) return 0;
  if (Rewrite()) CheckTarget();
  // Only an input that fails leaves its files behind (it is kept as an
  // artifact anyway).
  Source().Remove();
  Target().Remove();
  return 0;
}
