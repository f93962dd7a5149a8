#include "atomfix/stick/StickWrite.h"

#include <algorithm>
#include <iostream>

#include "atomfix/SourceRun.h"
#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/stick/CopyProgress.h"
#include "atomfix/stick/StickFolders.h"
#include "atomfix/stick/StickNames.h"
#include "atomfix/stick/TakenName.h"
#include "atomfix/verdict/PspPlayback.h"
#include "common/FourCC.h"
#include "common/PrintableName.h"
#include "common/ResultCodes.h"
#include "stillframe/WholeFileWrite.h"

namespace {

// Sources named alike get "name (2)", "name (3)", ...; this many tries.
constexpr uint32_t kUniqueNameAttempts = 1000;

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

std::string Quoted(const std::string& name) { return "'" + PrintableName(name) + "'"; }

// A name in the folder: the stem and where the video and its thumbnail go.
struct StickName {
  std::string stem;
  std::string videoPath;
  std::string thumbnailPath;
};

StickName NameIn(const std::string& folder, const StickFolderLayout& layout, const std::string& stem) {
  return {stem, JoinPath(folder, stem + layout.videoExtension), JoinPath(folder, stem + layout.thumbnailExtension)};
}

// Takes the first name whose video and thumbnail are both free: numbered
// from the largest number there, or the source's stem made unique. Another
// run may take a name between the look and the take; the take fails then
// and the next name is tried.
[[nodiscard]] HRESULT TakeFreeName(const std::string& folder, const StickFolderLayout& layout,
                                   const std::string& sourceStem, TakenName* taken, StickName* name) {
  const bool numbered = layout.numberPrefix != nullptr;
  const uint32_t first =
      numbered ? LargestNumberIn(folder, layout.numberPrefix, layout.videoExtension, layout.thumbnailExtension) + 1 : 0;
  const uint32_t last = numbered ? kLargestStickNumber : kUniqueNameAttempts - 1;
  for (uint32_t attempt = first; attempt <= last; ++attempt) {
    const std::string stem =
        numbered ? NumberedStem(layout.numberPrefix, attempt) : UniqueStemCandidate(sourceStem, attempt);
    *name = NameIn(folder, layout, stem);
    if (NameIsTaken(name->thumbnailPath)) continue;
    const HRESULT took = taken->Take(name->videoPath);
    if (took == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) continue;
    return took;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

std::string FromRoot(const StickFolderLayout& layout, const std::string& fileName) {
  return std::string(layout.folder) + "/" + fileName;
}

// The checks before anything is written on the stick; the line and the
// code of a refusal.
[[nodiscard]] HRESULT CheckBeforeWriting(const MovieFile& movie, const StickRequest& request,
                                         const std::string& folder, uint64_t* outputBytes) {
  *outputBytes = OutputBytesOf(movie);
  uint64_t freeBytes = 0;
  const HRESULT asked = FreeBytesOf(folder, &freeBytes);
  if (FAILED(asked)) {
    PrintLine("Can't tell the free space on the stick (" + FormatResultCode(asked) + ")");
    return asked;
  }
  const uint64_t thumbnailBytes =
      request.thumbnailMaxBytes > 0 ? static_cast<uint64_t>(std::min(request.thumbnailMaxBytes, kLargestThumbnailBytes)) : 0;
  const std::string refusal = StickRoomRefusal(*outputBytes, thumbnailBytes, freeBytes);
  if (refusal.empty()) return S_OK;
  PrintLine(refusal);
  return *outputBytes > kLargestStickFileBytes ? E_FAIL : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

void WriteThumbnail(MovieFile& movie, const StickFolderLayout& layout, const StickName& name,
                    StickThumbnailMaker& thumbnails, StickResult* result) {
  std::string jpeg;
  std::string whyNone;
  if (FAILED(thumbnails.Make(movie.SourcePath.GetText(), movie.Plan.videoStream, &jpeg, &whyNone))) {
    PrintLine("No thumbnail: " + whyNone);
    return;
  }
  TakenName taken;
  const HRESULT took = taken.Take(name.thumbnailPath);
  HRESULT written = took;
  if (SUCCEEDED(took)) {
    written = WriteWholeFile(name.thumbnailPath.c_str(), reinterpret_cast<const BYTE*>(jpeg.data()),
                             static_cast<uint32_t>(jpeg.size()));
  }
  const std::string shown = FromRoot(layout, name.stem + layout.thumbnailExtension);
  if (FAILED(written)) {
    PrintLine("No thumbnail: can't write " + Quoted(shown) + " (" + FormatResultCode(written) + ")");
    return;
  }
  taken.Keep();
  result->thumbnail = shown;
  PrintLine("Thumbnail: " + Quoted(shown) + ", " + std::to_string(jpeg.size()) + " bytes");
}

// Where the samples end in the new file: every top-level atom up to 'mdat'
// and 'mdat' itself. The copy fills the file that far; the atoms around it
// follow in a moment.
uint64_t SamplesEndOf(const MovieFile& movie) {
  uint64_t bytes = 0;
  for (const Atom* atom = movie.TopLevelAtoms; atom != nullptr; atom = atom->Next) {
    if (atom->Buffer == nullptr) continue;
    bytes += atom->Size;
    if (atom->Type == MakeFourCC("mdat")) return bytes;
  }
  return bytes;
}

[[nodiscard]] HRESULT PlaceOnStick(MovieFile& movie, const StickRequest& request, StickThumbnailMaker& thumbnails,
                                   StickResult* result) {
  const PspSystemSoftware oldest = OldestPspSoftware(&movie.Plan.videoStream, &movie.Plan.soundStream);
  if (oldest == PspSystemSoftware::kNone && !request.anyway) {
    PrintLine("Not put on the stick: a PSP cannot play the streams (-anyway copies them as they are)");
    return kPspIncompatible;
  }
  const StickFolderKind kind = ChooseStickFolder(movie.Plan.videoStream, oldest, request.choice);
  const StickFolderLayout& layout = LayoutOf(kind);
  std::string folder;
  const HRESULT made = MakeStickFolder(request.root, layout.folder, &folder);
  if (FAILED(made)) {
    PrintLine("Can't make the folder " + Quoted(layout.folder) + " on the stick (" + FormatResultCode(made) + ")");
    return made;
  }
  uint64_t outputBytes = 0;
  RETURN_IF_FAILED(CheckBeforeWriting(movie, request, folder, &outputBytes));
  TakenName taken;
  StickName name;
  const HRESULT took = TakeFreeName(folder, layout, FatSafeStem(movie.SourcePath.GetText()), &taken, &name);
  if (FAILED(took)) {
    PrintLine("No free name in " + Quoted(layout.folder) + " (" + FormatResultCode(took) + ")");
    return took;
  }
  const std::string shown = FromRoot(layout, name.stem + layout.videoExtension);
  PrintLine("Stick: " + Quoted(shown));
  CopyProgress progress(request.file, request.files, SamplesEndOf(movie));
  RETURN_IF_FAILED(FlushThroughReplacement(movie, taken.Path().c_str(), &progress));
  taken.Keep();
  result->video = shown;
  WriteThumbnail(movie, layout, name, thumbnails, result);
  return S_OK;
}

}  // namespace

uint64_t OutputBytesOf(const MovieFile& movie) {
  uint64_t bytes = 0;
  for (const Atom* atom = movie.TopLevelAtoms; atom != nullptr; atom = atom->Next) {
    if (atom->Buffer != nullptr) bytes += atom->Size;
  }
  return bytes;
}

std::string StickRoomRefusal(uint64_t outputBytes, uint64_t thumbnailBytes, uint64_t freeBytes) {
  if (outputBytes > kLargestStickFileBytes) {
    return "Not put on the stick: the output would be " + std::to_string(outputBytes) +
           " bytes, and FAT32 holds no file of 4 GiB or more";
  }
  const uint64_t needed = outputBytes + thumbnailBytes;
  if (needed > freeBytes) {
    return "Not enough free space on the stick: " + std::to_string(needed) + " bytes needed, " +
           std::to_string(freeBytes) + " free";
  }
  return "";
}

HRESULT PutOnStick(MovieFile& movie, const StickRequest& request, StickThumbnailMaker& thumbnails,
                   StickResult* result) {
  *result = StickResult();
  HRESULT outcome = movie.PrepareForPsp();
  if (SUCCEEDED(outcome)) outcome = PlaceOnStick(movie, request, thumbnails, result);
  std::cout << "Flush result is ";
  PrintCode(outcome) << std::endl;
  return outcome;
}
