#include "atomfix/verdict/PspVerdict.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "atomfix/tables/HeaderChecks.h"
#include "atomfix/verdict/PspPlayback.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tables/PspTracks.h"
#include "atomfix/tables/TrackTables.h"
#include "common/FourCC.h"
#include "common/ResultCodes.h"

namespace {

constexpr uint32_t kPspBrand = MakeFourCC("MSNV");
constexpr uint64_t kMajorBrandOffset = 8;
constexpr uint64_t kMinorVersionOffset = 12;

// Collects the problems of one verdict run, each as its line.
class ProblemList {
 public:
  void Check(bool passed, const char* message) {
    if (!passed) lines_.emplace_back(message);
  }
  // A problem given as its line; empty for none.
  void Check(const std::string& problem) {
    if (!problem.empty()) lines_.push_back(problem);
  }
  std::vector<std::string> Lines() && { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

// A missing or short 'ftyp' has no major brand, which is not "MSNV".
bool HasPspMajorBrand(const Atom* ftyp) {
  uint32_t brand = 0;
  return ftyp != nullptr && AtomBytes(*ftyp).ReadFourCCAt(kMajorBrandOffset, &brand) && brand == kPspBrand;
}

// The minor-version word and the compatible brands, (size - 8) / 4 - 1 words.
bool HasPspCompatibleBrand(const Atom* ftyp) {
  if (ftyp == nullptr || ftyp->Size < kMinorVersionOffset) return false;
  const ByteReader bytes = AtomBytes(*ftyp);
  const uint64_t words = (ftyp->Size - kMajorBrandOffset) / 4 - 1;
  for (uint64_t i = 0; i < words; ++i) {
    uint32_t brand = 0;
    if (!bytes.ReadFourCCAt(kMinorVersionOffset + 4 * i, &brand)) return false;
    if (brand == kPspBrand) return true;
  }
  return false;
}

// The samples of the track whose bytes do not all lie inside the file. A
// walk that damaged tables end early counts what it walked.
uint64_t SamplesPastEnd(Atom* trak, uint64_t fileSize) {
  const TrackTables tables = OpenTrackTables(trak);
  if (trak == nullptr || !tables.chunkTablesOpen) return 0;
  uint64_t count = 0;
  ForEachChunk(tables, [&](const ChunkInfo& chunk) {
    if (chunk.fixedSampleSize != 0) {
      // Equal sizes: the samples that fit are counted, not walked (a fixed
      // size stands for any number of samples).
      const uint64_t fitting =
          chunk.offsetInFile < fileSize ? (fileSize - chunk.offsetInFile) / chunk.fixedSampleSize : 0;
      count += chunk.sampleCount - std::min<uint64_t>(chunk.sampleCount, fitting);
      return;
    }
    uint64_t end = chunk.offsetInFile;
    for (uint32_t i = 0; i < chunk.sampleCount; ++i) {
      end += tables.sampleSizes.SizeOf(chunk.firstSample + i);
      if (end > fileSize) ++count;
    }
  });
  return count;
}

bool HasMovie(const Atom* moov) { return moov != nullptr && moov->FirstChild != nullptr; }

}  // namespace

std::vector<std::string> FindPspProblems(const AtomTree& tree, uint64_t fileBytes, SampleBounds samples) {
  static constexpr uint32_t kProfileTag = MakeFourCC("PROF");
  static constexpr uint32_t kMetadataTag = MakeFourCC("USMT");

  ProblemList problems;
  const Atom* ftyp = AtomTree::FindAtom(tree.TopLevelAtoms, MakeFourCC("ftyp"), false);
  problems.Check(HasPspMajorBrand(ftyp), "Major brand != MSNV");
  problems.Check(HasPspCompatibleBrand(ftyp), "Minor brand != MSNV");
  problems.Check(AtomTree::FindUuidAtom(tree.TopLevelAtoms, kProfileTag) != nullptr, "'uuid:PROF' not found");

  Atom* moov = AtomTree::FindAtom(tree.TopLevelAtoms, MakeFourCC("moov"), false);
  problems.Check(HasMovie(moov), "'moov' not found");
  // Without a movie the rules below have nothing to search: the problem is
  // counted once, above.
  if (!HasMovie(moov)) return std::move(problems).Lines();
  problems.Check(AtomTree::FindUuidAtom(moov->FirstChild, kMetadataTag) != nullptr,
                 "'uuid:USMT' not found on moov");
  const PspTracks tracks = FindPspTracks(moov);
  problems.Check(!tracks.otherSeen, "unknown 'trak'(s) exist");
  const bool bothTracks = tracks.video != nullptr && tracks.sound != nullptr;
  problems.Check(bothTracks, "probably elementary stream");
  // Without both tracks there is no pair to search for the track metadata.
  if (bothTracks) {
    problems.Check(AtomTree::FindUuidAtom(tracks.video->FirstChild, kMetadataTag) != nullptr &&
                       AtomTree::FindUuidAtom(tracks.sound->FirstChild, kMetadataTag) != nullptr,
                   "'uuid:USMT' not found on 'trak's");
  }
  // Headers a player cannot get past make the file unplayable, whatever
  // its layout; the rewrite refuses such a source with the same lines.
  problems.Check(MovieHeaderProblem(AtomTree::FindAtom(moov->FirstChild, MakeFourCC("mvhd"), false)));
  if (tracks.video != nullptr) problems.Check(TrackHeaderProblem(tracks.video, "video"));
  if (tracks.sound != nullptr) problems.Check(TrackHeaderProblem(tracks.sound, "sound"));
  // A player cannot show what the file does not hold (a cut file).
  if (samples == SampleBounds::kPlacedInside) return std::move(problems).Lines();
  const uint64_t pastEnd = SamplesPastEnd(tracks.video, fileBytes) + SamplesPastEnd(tracks.sound, fileBytes);
  const std::string line =
      pastEnd == 1 ? "1 video or sound sample lies past the end of the file"
                   : std::to_string(pastEnd) + " video or sound samples lie past the end of the file";
  problems.Check(pastEnd == 0, line.c_str());
  return std::move(problems).Lines();
}

PspVerdict JudgeForPsp(const AtomTree& tree, const SourceRead& read) {
  PspVerdict verdict;
  verdict.lines = FindPspProblems(tree, read.fileBytes);
  // A tree that was not read to its end may lack what the rules look for,
  // or hide a damage they do not see: the file as a whole is not a PSP
  // file, whatever the rules found in the part that was read.
  const bool compatible = verdict.lines.empty() && SUCCEEDED(read.result);
  Atom* moov = AtomTree::FindAtom(tree.TopLevelAtoms, MakeFourCC("moov"), false);
  if (HasMovie(moov)) {
    // What the streams are, which no rewrite changes: reported, not counted.
    const PspTracks tracks = FindPspTracks(moov);
    for (std::string& line : TrackPlaybackReport(tracks.video, tracks.sound))
      verdict.lines.push_back(std::move(line));
  }
  verdict.lines.push_back(compatible ? "This file is compatible with PSP."
                                     : "This file is incompatible with PSP.");
  verdict.result = compatible ? kPspCompatible : kPspIncompatible;
  return verdict;
}
