#include "atomfix/tables/HeaderChecks.h"

#include "atomfix/tree/AtomView.h"
#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tables/SampleTables.h"

namespace {

// The problem of one header box; owner is "the movie's" or "the video
// track's", missing the line for no box.
template <typename Box>
std::string HeaderBoxProblem(const Atom* atom, const std::string& owner, const std::string& missing) {
  Box box;
  const std::string name = "'" + FourCCText(Box::kType) + "'";
  switch (ParseHeaderBox(atom, &box)) {
    case HeaderFault::kNone:
      return {};
    case HeaderFault::kMissing:
      return missing;
    case HeaderFault::kShort:
      return "Invalid source: " + owner + " " + name + " is too short for its version";
    case HeaderFault::kVersion: {
      uint8_t version = 0;
      (void)AtomBytes(*atom).ReadU8At(8, &version);
      return "Invalid source: " + owner + " " + name + " has version " + std::to_string(version);
    }
  }
  return {};
}

std::string DescriptionProblem(const Atom* trak, const std::string& kind) {
  SampleDescriptionTable descriptions;
  switch (OpenSampleDescriptions(FindInMedia(trak, MakeFourCC("stsd")), &descriptions)) {
    case DescriptionFault::kNone:
      break;
    case DescriptionFault::kMissing:
    case DescriptionFault::kNoEntries:
      return "Invalid source: the " + kind + " track has no sample description";
    case DescriptionFault::kDamagedEntry:
      return "Invalid source: the " + kind + " track's 'stsd' holds an entry that does not fit it";
  }
  // A chunk whose samples name a description that is not there has no
  // decoder. A damaged or missing 'stsc' is the tables' fault, judged
  // with them.
  SampleToChunkTable runs;
  if (!runs.Open(FindInMedia(trak, MakeFourCC("stsc")))) return {};
  const size_t count = descriptions.entries.size();
  for (uint32_t i = 0; i < runs.Count(); ++i) {
    const uint32_t index = runs.DescriptionIndex(i);
    if (index == 0 || index > count) {
      return "Invalid source: the " + kind + " track's 'stsc' names sample description " +
             std::to_string(index) + " of " + std::to_string(count);
    }
  }
  return {};
}

}  // namespace

std::string MovieHeaderProblem(const Atom* mvhd) {
  return HeaderBoxProblem<MovieHeaderBox>(mvhd, "the movie's", "Invalid source: 'moov' has no 'mvhd'");
}

std::string TrackHeaderProblem(const Atom* trak, const std::string& kind) {
  const std::string owner = "the " + kind + " track's";
  auto missing = [&](const char* type) {
    return "Invalid source: the " + kind + " track has no '" + type + "'";
  };
  std::string problem =
      HeaderBoxProblem<TrackHeaderBox>(FindInTrack(trak, MakeFourCC("tkhd")), owner, missing("tkhd"));
  // Without its own media box a track has no media, whatever boxes of the
  // same types it holds elsewhere.
  if (problem.empty() && TrackMedia(trak) == nullptr) problem = missing("mdia");
  if (problem.empty()) {
    problem = HeaderBoxProblem<HandlerBox>(FindInMedia(trak, MakeFourCC("hdlr")), owner, missing("hdlr"));
  }
  if (problem.empty()) {
    problem = HeaderBoxProblem<MediaHeaderBox>(FindInMedia(trak, MakeFourCC("mdhd")), owner, missing("mdhd"));
  }
  if (problem.empty()) problem = DescriptionProblem(trak, kind);
  return problem;
}
