#include "atomfix/MovieFile.h"

#include <iostream>

#include "atomfix/rewrite/OutputFlush.h"
#include "atomfix/rewrite/PspRestructure.h"
#include "atomfix/tables/PspTracks.h"
#include "atomfix/verdict/PspPlayback.h"
#include "common/FourCC.h"
#include "atomfix/verdict/PspVerdict.h"
#include "common/ResultCodes.h"

namespace {

// Opens the target for the samples, emptied. A run writes into a new empty
// file, and that is opened as it is: truncating it, even to the size it has,
// makes ext4 write the whole copy back to the disk when it is closed (its
// guard for files that are truncated and written again), which costs as
// much as the copy itself. Anything longer is truncated.
[[nodiscard]] HRESULT OpenTarget(File& target, const char* path) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  RETURN_IF_FAILED(target.Open(path, OPEN_ALWAYS, kAccess, kSharing));
  uint64_t size = 0;
  if (SUCCEEDED(target.GetSize(&size)) && size == 0) return S_OK;
  return target.Open(path, CREATE_ALWAYS, kAccess, kSharing);
}

}  // namespace

HRESULT MovieFile::Analyze(const char* path) {
  SourcePath.Assign(path);
  Prepared = false;
  Read = ReadAtomTree(*this, path);
  return Read.result;
}

HRESULT MovieFile::CheckPspCompatibility() { return ::CheckPspCompatibility(*this, Read); }

void MovieFile::ReportPspPlayback() {
  const PspTracks tracks = FindPspTracks(AtomTree::FindAtom(TopLevelAtoms, MakeFourCC("moov"), false));
  PrintPspPlayback(tracks.Video, tracks.Sound);
}

HRESULT MovieFile::PrepareForPsp() {
  Prepared = false;
  const HRESULT planned = PlanRewrite(*this, Options, Given, Read.fileBytes, &Plan);
  // The streams go into the target as they are: what a PSP makes of them
  // is said first, also of a source the plan refused.
  if (FAILED(planned)) {
    ReportPspPlayback();
    return planned;
  }
  PrintPspPlayback(&Plan.videoStream, &Plan.soundStream);
  Prepared = true;
  return RestructureForPsp(*this, Plan, TitleSource.Length() != 0 ? TitleSource : SourcePath);
}

HRESULT MovieFile::Flush(File& target) {
  if (!Prepared) {
    std::cout << "Nothing to rewrite: no video and sound sample tables" << std::endl;
    return E_FAIL;
  }
  return FlushForPsp(*this, Plan, SourcePath.GetText(), target);
}

HRESULT MovieFile::Flush(const char* targetPath) {
  File target;
  const HRESULT opened = OpenTarget(target, targetPath);
  if (FAILED(opened)) {
    std::cout << kCantWriteTargetLine << std::endl;
    return opened;
  }
  RETURN_IF_FAILED(Flush(target));
  const HRESULT closed = target.Close();
  if (FAILED(closed)) std::cout << kCantWriteTargetLine << std::endl;
  return closed;
}
