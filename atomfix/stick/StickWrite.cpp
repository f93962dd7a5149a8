#include "atomfix/stick/StickWrite.h"

#include <algorithm>
#include <iostream>

#include "atomfix/SourceRun.h"
#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/rewrite/TargetWriter.h"
#include "atomfix/stick/CopyProgress.h"
#include "atomfix/stick/StickFolders.h"
#include "atomfix/stick/StickNames.h"
#include "atomfix/verdict/PspPlayback.h"
#include "common/FourCC.h"
#include "common/PrintableName.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"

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
  return {stem, JoinPath(folder, stem + layout.videoExtension),
          JoinPath(folder, stem + layout.thumbnailExtension)};
}

// The names tried in turn: numbered from the largest number there, or the
// source's stem made unique.
struct NameSequence {
  const std::string& folder;
  const StickFolderLayout& layout;
  const std::string& sourceStem;

  bool Numbered() const { return layout.numberPrefix != nullptr; }
  // Looked up anew for each pass: other runs may have written meanwhile.
  uint32_t First() const {
    return Numbered() ? LargestNumberIn(folder, layout.numberPrefix, layout.videoExtension,
                                        layout.thumbnailExtension) +
                            1
                      : 0;
  }
  uint32_t Last() const { return Numbered() ? kLargestStickNumber : kUniqueNameAttempts - 1; }
  StickName At(uint32_t attempt) const {
    return NameIn(
        folder, layout,
        Numbered() ? NumberedStem(layout.numberPrefix, attempt) : UniqueStemCandidate(sourceStem, attempt));
  }
  // The next name from *attempt on whose video and thumbnail are both free
  // for now; false when none is left.
  bool NextFree(uint32_t* attempt, StickName* name) const {
    for (; *attempt <= Last(); ++*attempt) {
      *name = At(*attempt);
      if (!NameIsTaken(name->videoPath) && !NameIsTaken(name->thumbnailPath)) return true;
    }
    return false;
  }
};

// Gives the whole new video the first free name. The rename is the one step
// that both checks and takes the name: another run that took it since the
// look makes it fail, and the next name is tried, so nothing is ever
// replaced and a killed run leaves no file under a name the handheld lists.
[[nodiscard]] HRESULT CommitToFreeName(const NameSequence& names, ReplacementFile& video, StickName* name) {
  for (uint32_t attempt = names.First(); names.NextFree(&attempt, name); ++attempt) {
    const HRESULT committed = video.CommitToFreeName(name->videoPath.c_str());
    if (committed != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) return committed;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

[[nodiscard]] HRESULT NoFreeName(const StickFolderLayout& layout) {
  const HRESULT taken = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  PrintLine("No free name in " + Quoted(layout.folder) + " (" + FormatResultCode(taken) + ")");
  return taken;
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
      request.thumbnailMaxBytes > 0
          ? static_cast<uint64_t>(std::min(request.thumbnailMaxBytes, kLargestThumbnailBytes))
          : 0;
  const std::string refusal = StickRoomRefusal(*outputBytes, thumbnailBytes, freeBytes);
  if (refusal.empty()) return S_OK;
  PrintLine(refusal);
  return *outputBytes > kLargestStickFileBytes ? E_FAIL : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

void WriteThumbnail(MovieFile& movie, const StickFolderLayout& layout, const StickName& name,
                    StickThumbnailMaker& thumbnails, StickResult* result) {
  std::string jpeg;
  std::string whyNone;
  if (FAILED(thumbnails.Make(movie.SourcePath.GetText(), movie.Plan->videoStream, &jpeg, &whyNone))) {
    PrintLine("No thumbnail: " + whyNone);
    return;
  }
  // Written whole under a hidden name first and given its name only beside
  // the video already there: a killed run leaves no thumbnail without it.
  ReplacementFile file;
  HRESULT written = file.Create(name.thumbnailPath.c_str());
  if (SUCCEEDED(written)) written = file.Output().Write(jpeg.data(), static_cast<DWORD>(jpeg.size()));
  if (SUCCEEDED(written)) written = file.CommitToFreeName(name.thumbnailPath.c_str());
  const std::string shown = FromRoot(layout, name.stem + layout.thumbnailExtension);
  if (FAILED(written)) {
    PrintLine("No thumbnail: can't write " + Quoted(shown) + " (" + FormatResultCode(written) + ")");
    return;
  }
  result->thumbnail = shown;
  PrintLine("Thumbnail: " + Quoted(shown) + ", " + std::to_string(jpeg.size()) + " bytes");
}

// Where the samples end in the new file: every top-level atom up to 'mdat'
// and 'mdat' itself. The copy fills the file that far; the atoms around it
// follow in a moment.
uint64_t SamplesEndOf(const MovieFile& movie) {
  uint64_t bytes = 0;
  for (const Atom* atom = movie.Tree.TopLevelAtoms; atom != nullptr; atom = atom->Next) {
    if (atom->Buffer == nullptr) continue;
    bytes += atom->Size;
    if (atom->Type == MakeFourCC("mdat")) return bytes;
  }
  return bytes;
}

[[nodiscard]] HRESULT PlaceOnStick(MovieFile& movie, const StickRequest& request,
                                   StickThumbnailMaker& thumbnails, StickResult* result) {
  const PspSystemSoftware oldest = OldestPspSoftware(&movie.Plan->videoStream, &movie.Plan->soundStream);
  if (oldest == PspSystemSoftware::kNone && !request.anyway) {
    PrintLine("Not put on the stick: a PSP cannot play the streams (-anyway copies them as they are)");
    return kPspIncompatible;
  }
  const StickFolderKind kind = ChooseStickFolder(movie.Plan->videoStream, oldest, request.choice);
  const StickFolderLayout& layout = LayoutOf(kind);
  std::string folder;
  const HRESULT made = MakeStickFolder(request.root, layout.folder, &folder);
  if (FAILED(made)) {
    PrintLine("Can't make the folder " + Quoted(layout.folder) + " on the stick (" + FormatResultCode(made) +
              ")");
    return made;
  }
  uint64_t outputBytes = 0;
  RETURN_IF_FAILED(CheckBeforeWriting(movie, request, folder, &outputBytes));
  // A movie read from an intermediate file is named after the source it was made from.
  const TextString& named = movie.TitleSource.IsAbsent() ? movie.SourcePath : movie.TitleSource;
  const std::string sourceStem = FatSafeStem(named.GetText());
  const NameSequence names{folder, layout, sourceStem};
  StickName name;
  uint32_t attempt = names.First();
  if (!names.NextFree(&attempt, &name)) return NoFreeName(layout);
  // The hidden new file is named after the first free name; the final name
  // is chosen only when the video is whole.
  ReplacementFile video;
  CopyProgress progress(request.file, request.files, SamplesEndOf(movie));
  RETURN_IF_FAILED(FlushIntoNewFile(movie, name.videoPath.c_str(), video, &progress));
  if (request.acceptWritten) {
    // The check reads the new file through a handle of its own, which Windows
    // refuses while a writer still holds it; the close is checked as the
    // commit's would be.
    const HRESULT closed = video.Output().Close();
    if (FAILED(closed)) {
      PrintLine(kCantWriteTargetLine);
      return closed;
    }
    if (!request.acceptWritten(video.NewPath())) return kPspIncompatible;
  }
  const HRESULT committed = CommitToFreeName(names, video, &name);
  if (committed == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) return NoFreeName(layout);
  if (FAILED(committed)) {
    PrintLine(kCantWriteTargetLine);
    return committed;
  }
  const std::string shown = FromRoot(layout, name.stem + layout.videoExtension);
  PrintLine("Stick: " + Quoted(shown));
  result->video = shown;
  WriteThumbnail(movie, layout, name, thumbnails, result);
  return S_OK;
}

}  // namespace

uint64_t OutputBytesOf(const MovieFile& movie) {
  uint64_t bytes = 0;
  for (const Atom* atom = movie.Tree.TopLevelAtoms; atom != nullptr; atom = atom->Next) {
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
