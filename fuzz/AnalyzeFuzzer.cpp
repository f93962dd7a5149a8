// The atom tree reader and the PSP verdict on arbitrary bytes. Malformed
// input must end in a returned or thrown HRESULT, never in a read outside
// the file's bytes or the tree's buffers.
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "atomfix/MovieFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

const fuzzsupport::ScratchFile& Source() {
  static const fuzzsupport::ScratchFile file("analyze");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Source().Write(data, size)) return 0;
  MovieFile movie;
  try {
    // As the entry routine does: a failed read leaves a partial tree, which
    // is judged all the same.
    // Any result will do: what must hold is that there is one.
    (void)movie.Analyze(Source().Path());
    static std::ostream nowhere(nullptr);
    PrintReadOutline(nowhere, nowhere, movie.Tree, movie.Read);
    // A refused file is not judged.
    if (!movie.Read.Refused()) (void)movie.CheckPspCompatibility();
  } catch (HRESULT) {
    // Allocation failure is reported this way.
  }
  // Only an input that crashes leaves its file behind (it is kept as an
  // artifact anyway).
  Source().Remove();
  return 0;
}
