/*
 * Works through a list of sources one at a time, judging each, rewriting each into a folder or
 * putting each on a stick. RunManyFiles settles the kind of run and its settings once, then gives
 * every source its own pass through RunSource, which fills a StickResult. A failing code from one
 * source does not stop those after it: its result line is printed, and the worst code becomes the
 * run's own. The video name in the StickResult, not the code, tells whether something was written.
 */
#include "atomfix/stick/ManyFilesRun.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "atomfix/MovieFile.h"
#include "atomfix/SourceRun.h"
#include "atomfix/reencode/ReencodeRun.h"
#include "atomfix/stick/SourceList.h"
#include "atomfix/stick/StickFolders.h"
#include "atomfix/stick/StickWrite.h"
#include "common/PathText.h"
#include "common/PrintableName.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"

namespace {

enum class RunKind { kJudge, kTargetFolder, kStick };

// Filled once before the first source; after that only the stick's file numbers change.
// targetFolder matters for kTargetFolder, stick for kStick, aim when reencode is set.
struct ManyFilesSettings {
  RunKind kind = RunKind::kJudge;
  std::vector<std::string> sources;
  std::string targetFolder;
  StickRequest stick;
  bool reencode = false;  // a source the handheld cannot play is encoded first
  ReencodeAim aim;
};

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

std::string Quoted(const std::string& name) { return "'" + PrintableName(name) + "'"; }

std::string TextOf(const TextString& text) {
  return text.IsAbsent() ? std::string() : std::string(text.GetText());
}

std::string FileNameOf(const std::string& path) { return path.substr(FileNameStart(path.c_str())); }

// The settings, or the line and code of arguments that do not go together.
[[nodiscard]] HRESULT SettingsFrom(const AtomfixCommandLine& commandLine, ManyFilesSettings* settings) {
  settings->sources = ExpandSources(commandLine.Sources);
  const bool stick = commandLine.StickRoot.Length() != 0;
  const bool target = commandLine.TargetPath.Length() != 0;
  if (stick && target) {
    PrintLine("Invalid arguments: -stick and -target do not go together");
    return kAtomfixInvalidArguments;
  }
  if (stick) {
    settings->kind = RunKind::kStick;
    settings->stick.root = TextOf(commandLine.StickRoot);
    settings->stick.choice = ParseStickFolderChoice(commandLine.StickFolder.GetText());
    settings->stick.anyway = commandLine.Anyway != 0;
    settings->stick.thumbnailMaxBytes = commandLine.ThumbnailMaxBytes;
    if (settings->stick.choice == StickFolderChoice::kInvalid) {
      PrintLine("Invalid arguments: -stickfolder is VIDEO or MP_ROOT");
      return kAtomfixInvalidArguments;
    }
    if (!IsFolder(settings->stick.root)) {
      PrintLine("The stick's folder " + Quoted(settings->stick.root) + " was not found");
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    return S_OK;
  }
  if (target) {
    settings->targetFolder = TextOf(commandLine.TargetPath);
    if (!IsFolder(settings->targetFolder)) {
      PrintLine("Invalid arguments: with several sources -target names a folder");
      return kAtomfixInvalidArguments;
    }
    settings->kind = RunKind::kTargetFolder;
  }
  return S_OK;
}

std::string TargetIn(const ManyFilesSettings& settings, const std::string& source) {
  return JoinPath(settings.targetFolder, FileNameOf(source));
}

// A source whose streams the handheld cannot play, encoded first, then
// written as the run writes any source; S_FALSE when every stream plays and
// the source goes on as it would without the option.
[[nodiscard]] HRESULT ReencodeSource(const ManyFilesSettings& settings, MovieFile& movie,
                                     const std::string& source, StickThumbnailMaker& thumbnails,
                                     StickResult* written) {
  if (settings.kind == RunKind::kTargetFolder) {
    const std::string target = TargetIn(settings, source);
    const HRESULT result = ReencodeToTarget(movie, source.c_str(), target.c_str(), settings.aim);
    // S_FALSE leaves video empty, so the caller can go on to the ordinary rewrite.
    if (result == S_OK) written->video = target;
    return result;
  }
  // The intermediate file lies hidden in the stick's root, beside the folder
  // the video goes to: the folder is chosen by the encoded streams. It is
  // deleted on every path, an interrupt too.
  ReplacementFile intermediate;
  const std::string beside = JoinPath(settings.stick.root, FileNameOf(source));
  HRESULT result = EncodeBeside(source.c_str(), beside.c_str(), settings.aim, intermediate);
  // Returned before movie has read anything, so RunSource can still analyze the source itself with
  // it.
  if (result == S_FALSE) return S_FALSE;
  if (SUCCEEDED(result)) result = ReadEncoded(movie, source.c_str(), intermediate.NewPath());
  if (SUCCEEDED(result)) {
    StickRequest request = settings.stick;
    const int version = settings.aim.version;
    request.acceptWritten = [version](const char* newPath) { return WrittenFilePlays(newPath, version); };
    result = PutOnStick(movie, request, thumbnails, written);
  } else {
    std::cout << "Flush result is ";
    PrintCode(result) << std::endl;
  }
  // The movie has read from the intermediate file, so it lets go before the file is discarded:
  // Windows does not delete a file held open without delete sharing.
  movie.ReleaseSource();
  intermediate.Discard();
  return result;
}

// One source's run, as the single run does it, or onto the stick.
[[nodiscard]] HRESULT RunSource(const ManyFilesSettings& settings, const AtomfixCommandLine& commandLine,
                                const std::string& source, StickThumbnailMaker& thumbnails,
                                StickResult* written) {
  MovieFile movie;
  movie.Options = commandLine.Options;
  movie.Given = commandLine.Given;
  if (commandLine.Brief != 0) movie.HideOutline();
  return RunCatchingThrownResult([&]() -> HRESULT {
    RETURN_IF_FAILED(CheckSourceFile(source.c_str()));
    if (settings.reencode) {
      const HRESULT reencoded = ReencodeSource(settings, movie, source, thumbnails, written);
      if (reencoded != S_FALSE) return reencoded;
    }
    const HRESULT analyzed = AnalyzeSource(movie, source.c_str());
    // Past this point the code in analyzed is dropped: the check or the write gives the result.
    if (movie.Read.Refused()) return analyzed;
    if (settings.kind == RunKind::kJudge) return movie.CheckPspCompatibility();
    RETURN_IF_FAILED(RequireWholeSource(movie));
    if (settings.kind == RunKind::kStick) return PutOnStick(movie, settings.stick, thumbnails, written);
    const std::string target = TargetIn(settings, source);
    RETURN_IF_FAILED(RewriteForPsp(movie, target.c_str()));
    written->video = target;
    return S_OK;
  });
}

// A judged source is compatible for one code only, kPspCompatible. A write goes by the video's
// name, so a video that was placed is reported as written whatever code came with it.
std::string ResultLine(RunKind kind, HRESULT result, const StickResult& written) {
  if (kind == RunKind::kJudge) {
    return std::string("Result: ") + (result == kPspCompatible ? "compatible" : "not compatible") + " (" +
           FormatResultCode(result) + ")";
  }
  if (written.video.empty()) return "Result: not written (" + FormatResultCode(result) + ")";
  std::string line = "Result: written as " + Quoted(written.video);
  if (!written.thumbnail.empty()) line += ", thumbnail " + Quoted(written.thumbnail);
  return line;
}

// Codes are ranked by the exit status they map to, so of two codes with one status neither is
// worse.
bool IsWorse(HRESULT result, HRESULT than) { return PosixExitStatusOf(result) > PosixExitStatusOf(than); }

}  // namespace

bool IsManyFilesRun(const AtomfixCommandLine& commandLine) {
  if (commandLine.Sources.size() > 1 || commandLine.StickRoot.Length() != 0) return true;
  for (const std::string& source : commandLine.Sources) {
    // A name with wildcard characters that is itself an existing file does not count as a pattern;
    // a real pattern makes a run of many even when it matches a single file.
    if (HasWildcard(source) && GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  }
  // One source with a folder for its -target is refused as the single run
  // always refused it: the folder is no file to write.
  return false;
}

HRESULT RunManyFiles(const AtomfixCommandLine& commandLine) {
  ManyFilesSettings settings;
  RETURN_IF_FAILED(SettingsFrom(commandLine, &settings));
  // Judging writes nothing, so it ignores the re-encode option. Every early return lies above
  // CoInitialize, and none of them has to undo it.
  if (commandLine.Reencode != 0 && settings.kind != RunKind::kJudge) {
    settings.reencode = true;
    RETURN_IF_FAILED(ReencodeAimFrom(commandLine, &settings.aim));
  }
  // The capture needs COM; without it the thumbnails say why they are missing.
  const bool com = settings.kind == RunKind::kStick && SUCCEEDED(CoInitialize(nullptr));
  HRESULT worst = S_OK;
  uint32_t succeeded = 0;
  {
    // The inner block ends the maker's life before CoUninitialize below, so COM objects it holds
    // are released while COM is still up.
    StickThumbnailMaker thumbnails(settings.stick.thumbnailMaxBytes);
    const uint32_t count = static_cast<uint32_t>(settings.sources.size());
    for (uint32_t index = 0; index < count; ++index) {
      const std::string& source = settings.sources[index];
      PrintLine("Source " + std::to_string(index + 1) + " of " + std::to_string(count) + ": " +
                Quoted(source));
      // Counted from 1, and set before RunSource, because the request handed to PutOnStick is this
      // one or a copy of it.
      settings.stick.file = index + 1;
      settings.stick.files = count;
      StickResult written;
      const HRESULT result = RunSource(settings, commandLine, source, thumbnails, &written);
      PrintLine(ResultLine(settings.kind, result, written));
      const bool good = settings.kind == RunKind::kJudge ? result == kPspCompatible : !written.video.empty();
      if (good) ++succeeded;
      // The first result replaces S_OK even when it is no worse, so a run of equal statuses
      // returns the first source's own code. With statuses 0, 2, 1, 2 the second source's code is
      // returned: the fourth only ties. Without sources S_OK stays.
      if (index == 0 || IsWorse(result, worst)) worst = result;
    }
    const std::string counted = std::to_string(succeeded) + " of " + std::to_string(count);
    PrintLine(settings.kind == RunKind::kJudge ? counted + " sources compatible"
                                               : counted + " videos written");
  }
  // CoInitialize also succeeds, with S_FALSE, when the thread already had COM, and that call needs
  // its matching CoUninitialize too; a failed one must not get it.
  if (com) CoUninitialize();
  return worst;
}
