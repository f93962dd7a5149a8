#include "atomfix/reencode/ReencodeRun.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "atomfix/reencode/EncodeProgress.h"
#include "atomfix/reencode/EncoderLibrary.h"
#include "atomfix/reencode/PspEncodeTarget.h"
#include "atomfix/rewrite/TargetProbe.h"
#include "atomfix/tables/PspTracks.h"
#include "atomfix/tables/StreamProperties.h"
#include "atomfix/tables/TrackTables.h"
#include "atomfix/verdict/PspPlayback.h"
#include "atomfix/verdict/PspVerdict.h"
#include "common/File.h"
#include "common/FourCC.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"

namespace {

// The maker's highest video bit rate for the handheld.
constexpr uint32_t kDefaultVideoKbit = 768;

// Which of the source's streams play on the system software as they are.
struct SourceStreams {
  bool videoPlays = false;
  bool soundPlays = false;
  bool hasSound = true;  // unknown for a source that is no MP4
};

bool PlaysOn(int oldest, int version) { return oldest >= 0 && oldest <= version; }

[[nodiscard]] HRESULT ReportCantWrite(HRESULT result) {
  std::cout << "Can't write to output file" << std::endl;
  return result;
}

// Reads path as an MP4 without printing its outline; false when it is none
// (another container) or was not read whole.
bool ReadQuietly(const char* path, MovieFile& movie) {
  movie.HideOutline();
  try {
    (void)movie.Analyze(path);
  } catch (HRESULT) {
    return false;
  }
  // What the reader found or refused is still said.
  movie.PrintRead();
  return movie.SourceReadWhole();
}

struct TrackStreams {
  std::optional<VideoStreamProperties> video;
  std::optional<SoundStreamProperties> sound;
};

TrackStreams ReadStreams(MovieFile& movie) {
  TrackStreams streams;
  const PspTracks tracks =
      FindPspTracks(AtomTree::FindAtom(movie.Tree.TopLevelAtoms, MakeFourCC("moov"), false));
  if (tracks.video != nullptr) streams.video = ReadVideoStream(OpenTrackTables(tracks.video));
  if (tracks.sound != nullptr) streams.sound = ReadSoundStream(OpenTrackTables(tracks.sound));
  return streams;
}

// Whether the file begins as an MP4 (or QuickTime) file does: with one of
// the top-level atoms such files start with. Another container is not
// handed to the tree reader, whose complaints about its bytes would only
// confuse the report.
bool BeginsAsMovie(const char* path) {
  File file;
  if (FAILED(file.Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ))) return false;
  uint8_t header[8] = {};
  DWORD got = 0;
  if (FAILED(file.Read(header, sizeof header, &got)) || got != sizeof header) return false;
  for (const char* first : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
    if (std::memcmp(header + 4, first, 4) == 0) return true;
  return false;
}

// A source the tree reader does not take, or one without a video track, is
// encoded whole.
SourceStreams JudgeSource(const char* path, int version) {
  SourceStreams judged;
  MovieFile movie;
  if (!BeginsAsMovie(path) || !ReadQuietly(path, movie)) return judged;
  const TrackStreams streams = ReadStreams(movie);
  if (!streams.video) return judged;
  judged.videoPlays = PlaysOn(OldestPlayingSystemSoftware(&*streams.video, nullptr), version);
  judged.hasSound = streams.sound.has_value();
  judged.soundPlays =
      streams.sound && PlaysOn(OldestPlayingSystemSoftware(nullptr, &*streams.sound), version);
  return judged;
}

std::string VersionText(int version) {
  return std::to_string(version / 100) + "." + std::to_string(version / 10 % 10) +
         std::to_string(version % 10);
}

}  // namespace

bool WrittenFilePlays(const char* path, int version) {
  MovieFile written;
  if (!ReadQuietly(path, written)) {
    std::cout << "Output check: the written file does not read back" << std::endl;
    return false;
  }
  bool plays = true;
  for (const std::string& problem : FindPspProblems(written.Tree, written.Read.fileBytes)) {
    std::cout << "Output check: " << problem << std::endl;
    plays = false;
  }
  const TrackStreams streams = ReadStreams(written);
  if (!streams.video || !streams.sound ||
      !PlaysOn(OldestPlayingSystemSoftware(&*streams.video, &*streams.sound), version)) {
    for (const std::string& line : PspPlaybackReport(streams.video ? &*streams.video : nullptr,
                                                     streams.sound ? &*streams.sound : nullptr))
      std::cout << "Output check: " << line << std::endl;
    plays = false;
  }
  std::cout << "Output check: "
            << (plays ? "compatible with PSP, plays on system software "
                      : "does not play on system software ")
            << VersionText(version) << std::endl;
  return plays;
}

namespace {

[[nodiscard]] HRESULT Encode(const char* source, const char* intermediate, const SourceStreams& streams,
                             int version, uint32_t videoKbit) {
  EncoderLibrary library;
  if (!library.Load()) {
    std::cout << "Re-encoding is not available in this build (no encoding component)" << std::endl;
    return E_NOTIMPL;
  }
  const PspEncodeTarget target = EncodeTargetFor(version);
  std::optional<EncodeProgress> progress(std::in_place);
  PspEncodeSettings settings{};
  settings.structBytes = sizeof settings;
  settings.sourcePath = source;
  settings.outputPath = intermediate;
  settings.copyVideo = streams.videoPlays ? 1 : 0;
  settings.copySound = streams.soundPlays ? 1 : 0;
  settings.boxWidth = target.width;
  settings.boxHeight = target.height;
  settings.wideBoxWidth = target.wideWidth;
  settings.wideBoxHeight = target.wideHeight;
  settings.baselineProfile = target.baseline ? 1 : 0;
  settings.videoKbit = videoKbit;
  settings.steadyRatesOnly = target.steadyRatesOnly ? 1 : 0;
  settings.progress = &EncodeProgress::Callback;
  settings.progressContext = &*progress;
  PspEncodeOutcome outcome{};
  const HRESULT encoded = library.Encode(settings, &outcome);
  progress.reset();  // the line cleared before the report goes on
  if (FAILED(encoded)) {
    std::cout << "Re-encoding failed: " << outcome.failure << std::endl;
    return encoded;
  }
  std::cout << "Video stream: " << outcome.videoFate << std::endl;
  std::cout << "Sound stream: " << outcome.soundFate << std::endl;
  return S_OK;
}

// The intermediate file rewritten into the target's replacement, judged, and
// put in the target's place.
[[nodiscard]] HRESULT RewriteIntermediate(MovieFile& movie, const char* source, const char* intermediate,
                                          const char* targetPath, int version) {
  RETURN_IF_FAILED(ReadEncoded(movie, source, intermediate));
  RETURN_IF_FAILED(movie.PrepareForPsp());
  ReplacementFile replacement;
  const HRESULT created = replacement.Create(targetPath);
  if (FAILED(created)) return ReportCantWrite(created);
  RETURN_IF_FAILED(movie.Flush(replacement.Output()));
  // The check reads the new file through a handle of its own, which Windows
  // refuses while a writer still holds it; the close is checked as Commit's.
  const HRESULT closed = replacement.Output().Close();
  if (FAILED(closed)) return ReportCantWrite(closed);
  if (!WrittenFilePlays(replacement.NewPath(), version)) return kPspIncompatible;
  const HRESULT committed = replacement.Commit();
  if (FAILED(committed)) return ReportCantWrite(committed);
  return S_OK;
}

}  // namespace

HRESULT ReencodeAimFrom(const AtomfixCommandLine& commandLine, ReencodeAim* aim) {
  aim->version = kDefaultSystemSoftware;
  if (!commandLine.FirmwareText.IsAbsent() &&
      !ParseSystemSoftware(commandLine.FirmwareText.GetText(), &aim->version)) {
    std::cout << "Invalid arguments" << std::endl;
    std::cerr << "-firmware takes a system software version as X.YZ, such as 3.30." << std::endl;
    return kAtomfixInvalidArguments;
  }
  aim->videoKbit = commandLine.Given.vkbit && commandLine.Options.vkbit != 0 ? commandLine.Options.vkbit
                                                                             : kDefaultVideoKbit;
  return S_OK;
}

HRESULT EncodeBeside(const char* source, const char* besidePath, const ReencodeAim& aim,
                     ReplacementFile& intermediate) {
  const SourceStreams streams = JudgeSource(source, aim.version);
  if (streams.videoPlays && streams.soundPlays) {
    std::cout << "Video stream: copied" << std::endl;
    std::cout << "Sound stream: copied" << std::endl;
    return S_FALSE;
  }
  const HRESULT created = intermediate.Create(besidePath);
  if (FAILED(created)) return ReportCantWrite(created);
  (void)intermediate.Output().Close();
  return Encode(source, intermediate.NewPath(), streams, aim.version, aim.videoKbit);
}

HRESULT ReadEncoded(MovieFile& movie, const char* source, const char* intermediate) {
  if (!ReadQuietly(intermediate, movie)) {
    std::cout << "The re-encoded file could not be read whole; nothing is written" << std::endl;
    return E_FAIL;
  }
  movie.TitleSource.Assign(source);
  return S_OK;
}

HRESULT ReencodeToTarget(MovieFile& movie, const char* source, const char* target, const ReencodeAim& aim) {
  if (IsSameFile(source, target) || !CanWriteFile(target)) return ReportCantWrite(E_ACCESSDENIED);
  // The intermediate file lies beside the target under a hidden name and is
  // deleted on every path, an interrupt too.
  ReplacementFile intermediate;
  HRESULT result = EncodeBeside(source, target, aim, intermediate);
  if (result == S_FALSE) return S_FALSE;
  if (SUCCEEDED(result))
    result = RewriteIntermediate(movie, source, intermediate.NewPath(), target, aim.version);
  movie.ReleaseSource();
  intermediate.Discard();
  std::cout << "Flush result is " << std::hex << static_cast<uint32_t>(result) << std::dec << std::endl;
  return result;
}

HRESULT ReencodeForPsp(MovieFile& movie, const AtomfixCommandLine& commandLine) {
  ReencodeAim aim;
  RETURN_IF_FAILED(ReencodeAimFrom(commandLine, &aim));
  return ReencodeToTarget(movie, commandLine.SourcePath.GetText(), commandLine.TargetPath.GetText(), aim);
}
