#include <gtest/gtest.h>

#include <filesystem>

#include "atomfix/rewrite/OutputFlush.h"
#include "common/ResultCodes.h"
#include "tests/atomfix/RewriteFixture.h"
#include "tests/support/AtomLayout.h"

namespace atomfixtest {
namespace {

using testsupport::AtomRecord;

// Sample k of the video (V) or sound (A) track as the fixture lays it out.
struct SampleRef {
  char track;
  uint32_t k;
};

class InterleaveTest : public testing::Test {
 protected:
  // Reads the file, restructures it and flushes it to a target of its own.
  HRESULT Rewrite(const MovieRecipe& recipe, size_t videoChunks, size_t soundChunks,
                  std::string target = "") {
    this->recipe = recipe;
    movie.Options = DefaultOptions();
    EXPECT_EQ(AnalyzeBytes(movie, BuildMovieFile(recipe, videoChunks, soundChunks)).result, S_OK);
    targetPath = target.empty()
                     ? testsupport::ClipMaker::PathFor("interleaved-" + std::to_string(++counter) + ".mp4")
                     : target;
    HRESULT flushed = E_UNEXPECTED;
    lines = CaptureLines([&] {
      EXPECT_EQ(movie.PrepareForPsp(), S_OK);
      flushed = movie.FlushThroughReplacement(targetPath.c_str());
    });
    return flushed;
  }

  Bytes Sample(SampleRef ref) const {
    const TrackRecipe& track = ref.track == 'V' ? recipe.video : recipe.sound;
    const uint32_t size = track.fixedSampleSize != 0 ? track.fixedSampleSize : track.sampleSizes[ref.k];
    return SampleBytes(ref.track == 'V' ? 0x10 : 0x80, ref.k, size);
  }

  Bytes Expected(const std::vector<SampleRef>& order) const {
    Bytes all;
    for (SampleRef ref : order) {
      const Bytes sample = Sample(ref);
      all.insert(all.end(), sample.begin(), sample.end());
    }
    return all;
  }

  Bytes MdatBody() const {
    const auto mdat = testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(targetPath), "mdat");
    if (mdat.size() != 1) return {};
    return testsupport::ReadFileRange(targetPath, mdat[0].offset + 8, mdat[0].size - 8);
  }

  // The entries of the output's table at path ("moov/trak/.../stco"), nth track.
  std::vector<uint32_t> TableEntries(const std::string& type, int track, size_t firstEntry) const {
    const auto layout = testsupport::ReadAtomLayout(targetPath);
    const auto tables = testsupport::FindAtomsByPath(layout, "moov/trak/mdia/minf/stbl/" + type);
    if (tables.size() <= static_cast<size_t>(track)) return {};
    const Bytes bytes = testsupport::ReadFileRange(targetPath, tables[track].offset, tables[track].size);
    std::vector<uint32_t> entries;
    for (size_t at = firstEntry; at + 4 <= bytes.size(); at += 4)
      entries.push_back(testsupport::ReadBigEndian32(bytes, at));
    return entries;
  }

  // Every chunk offset of the track points at its sample's bytes.
  void ExpectOffsetsPointAtSamples(int track, char kind, uint32_t sampleCount) const {
    const std::vector<uint32_t> stco = TableEntries("stco", track, 12);
    ASSERT_EQ(stco.size(), sampleCount + 1u);
    EXPECT_EQ(stco[0], sampleCount);
    for (uint32_t k = 0; k < sampleCount; ++k) {
      const Bytes sample = Sample({kind, k});
      EXPECT_EQ(testsupport::ReadFileRange(targetPath, stco[k + 1], sample.size()), sample) << kind << k;
    }
  }

  static inline int counter = 0;
  MovieRecipe recipe;
  MovieFile movie;
  std::string targetPath;
  std::vector<std::string> lines;
};

MovieRecipe ThreeAndFive(size_t pairs) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.video.sampleSizes.assign(3 * pairs, 0);
  recipe.sound.sampleSizes.assign(5 * pairs, 0);
  for (size_t k = 0; k < recipe.video.sampleSizes.size(); ++k) recipe.video.sampleSizes[k] = 3 + k;
  for (size_t k = 0; k < recipe.sound.sampleSizes.size(); ++k) recipe.sound.sampleSizes[k] = 2 + k % 2;
  recipe.video.stsc = {{1, 3}};
  recipe.sound.stsc = {{1, 5}};
  recipe.video.stts = {};
  recipe.sound.stts = {{static_cast<uint32_t>(5 * pairs), 1024}};
  return recipe;
}

// The order of ThreeAndFive(2)'s samples in the new 'mdat': each pair of
// chunks gives its video and sound samples one by one, the rest of the
// longer chunk after them.
const std::vector<SampleRef> kThreeAndFiveOrder = {{'V', 0}, {'A', 0}, {'V', 1}, {'A', 1}, {'V', 2}, {'A', 2},
                                                   {'A', 3}, {'A', 4}, {'V', 3}, {'A', 5}, {'V', 4}, {'A', 6},
                                                   {'V', 5}, {'A', 7}, {'A', 8}, {'A', 9}};

TEST_F(InterleaveTest, ChunkPairsAlternateVideoAndSoundSamples) {
  ASSERT_EQ(Rewrite(ThreeAndFive(2), 2, 2), S_OK);
  EXPECT_EQ(MdatBody(), Expected(kThreeAndFiveOrder));
  ExpectOffsetsPointAtSamples(0, 'V', 6);
  ExpectOffsetsPointAtSamples(1, 'A', 10);
  // One sample per chunk, keeping the sample description.
  for (int track : {0, 1}) EXPECT_EQ(TableEntries("stsc", track, 12), (std::vector<uint32_t>{1, 1, 1, 1}));
  EXPECT_EQ(lines.back(), "----------</dump>");
}

// Leaves whose content the reader left in the source are written whole,
// their content copied from there.
// Every atom as the tree holds it: type, size and the bytes in memory.
std::vector<Bytes> TreeBytes(const Atom* first) {
  std::vector<Bytes> atoms;
  for (const Atom* atom = first; atom != nullptr; atom = atom->Next) {
    const ByteReader bytes = AtomBytes(*atom);
    atoms.emplace_back(bytes.Data(), bytes.Data() + bytes.Size());
    for (const Bytes& child : TreeBytes(atom->FirstChild)) atoms.push_back(child);
  }
  return atoms;
}

// The prepared tree is the output's: the copy changes none of it, and the
// sizes and offsets it had before a sample was copied are the file's.
TEST_F(InterleaveTest, ThePreparedTreeIsTheOutput) {
  for (bool moovFirst : {false, true}) {
    MovieRecipe recipe = ThreeAndFive(2);
    recipe.moovFirst = moovFirst;
    MovieFile prepared;
    prepared.Options = DefaultOptions();
    ASSERT_EQ(AnalyzeBytes(prepared, BuildMovieFile(recipe, 2, 2)).result, S_OK);
    targetPath = testsupport::ClipMaker::PathFor("prepared-" + std::to_string(moovFirst) + ".mp4");
    std::vector<Bytes> before;
    uint64_t outputBytes = 0;
    HRESULT flushed = E_UNEXPECTED;
    (void)CaptureLines([&] {
      ASSERT_EQ(prepared.PrepareForPsp(), S_OK);
      before = TreeBytes(prepared.Tree.TopLevelAtoms);
      for (const Atom* atom = prepared.Tree.TopLevelAtoms; atom != nullptr; atom = atom->Next)
        outputBytes += atom->Size;
      flushed = prepared.FlushThroughReplacement(targetPath.c_str());
    });
    ASSERT_EQ(flushed, S_OK);
    // The source is let go once written: Windows deletes no file held open.
    EXPECT_FALSE(prepared.Source().IsOpen());
    EXPECT_EQ(TreeBytes(prepared.Tree.TopLevelAtoms), before) << moovFirst;
    EXPECT_EQ(std::filesystem::file_size(targetPath), outputBytes) << moovFirst;
    this->recipe = recipe;
    ExpectOffsetsPointAtSamples(0, 'V', 6);
    ExpectOffsetsPointAtSamples(1, 'A', 10);
  }
}

// The samples come from the file that was read or from none: a file that
// takes the source's name in between is refused, not copied at the offsets
// of the other's tables, and the target is not written.
TEST_F(InterleaveTest, AFileThatTookTheSourcesNameIsNotCopied) {
  recipe = ThreeAndFive(2);
  const std::string source = WriteTempFile(BuildMovieFile(recipe, 2, 2));
  movie.Options = DefaultOptions();
  ASSERT_EQ(AnalyzeFile(movie, source).result, S_OK);
  MovieRecipe other = ThreeAndFive(2);
  for (uint32_t& size : other.video.sampleSizes) size += 1;
  const std::string impostor = WriteTempFile(BuildMovieFile(other, 2, 2));
  std::filesystem::rename(impostor, source);
  targetPath = testsupport::ClipMaker::PathFor("read-once.mp4");
  HRESULT flushed = S_OK;
  const std::vector<std::string> printed = CaptureLines([&] {
    ASSERT_EQ(movie.PrepareForPsp(), S_OK);
    flushed = movie.FlushThroughReplacement(targetPath.c_str());
  });
  EXPECT_EQ(flushed, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(printed.back(), "Can't read the source file");
  EXPECT_FALSE(std::filesystem::exists(targetPath));
}

TEST_F(InterleaveTest, LeavesLeftInTheSourceAreCopiedWhole) {
  MovieRecipe recipe = TenSecondMovie();
  Bytes large((3u << 20) + 5);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  const Bytes junk = MakeAtom("junk", large);
  const Bytes padding = MakeAtom("free", Bytes(100, 0x5E));
  recipe.extraMoovChildren = {junk, padding};
  ASSERT_EQ(Rewrite(recipe, 1, 1), S_OK);
  EXPECT_TRUE(HasContentInSource(*AtomTree::FindAtom(movie.Tree.TopLevelAtoms, Code("junk"), true)));
  const auto layout = testsupport::ReadAtomLayout(targetPath);
  for (const Bytes& atom : {junk, padding}) {
    const std::string type(atom.begin() + 4, atom.begin() + 8);
    const auto found = testsupport::FindAtomsByPath(layout, "moov/" + type);
    ASSERT_EQ(found.size(), 1u) << type;
    EXPECT_EQ(testsupport::ReadFileRange(targetPath, found[0].offset, found[0].size), atom) << type;
  }
  EXPECT_EQ(MdatBody(), Expected({{'V', 0}, {'A', 0}, {'V', 1}, {'A', 1}, {'V', 2}, {'A', 2}}));
}

TEST_F(InterleaveTest, SoundGoesOnAloneWhenTheVideoEnds) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.video.sampleSizes = {7, 8};
  recipe.video.stsc = {{1, 2}};
  recipe.sound.sampleSizes = {2, 3, 4, 5, 6, 7};
  recipe.sound.stsc = {{1, 3}};
  recipe.sound.stts = {{6, 1024}};
  ASSERT_EQ(Rewrite(recipe, 1, 2), S_OK);
  EXPECT_EQ(MdatBody(),
            Expected({{'V', 0}, {'A', 0}, {'V', 1}, {'A', 1}, {'A', 2}, {'A', 3}, {'A', 4}, {'A', 5}}));
  ExpectOffsetsPointAtSamples(1, 'A', 6);
}

// The tables grow by more than they had, and moov lies before mdat: the
// offsets must count the tables at their new sizes.
TEST_F(InterleaveTest, MoovBeforeMdatStillPointsAtTheSamples) {
  MovieRecipe recipe = ThreeAndFive(2);
  recipe.moovFirst = true;
  ASSERT_EQ(Rewrite(recipe, 2, 2), S_OK);
  ExpectOffsetsPointAtSamples(0, 'V', 6);
  ExpectOffsetsPointAtSamples(1, 'A', 10);
  const auto top = testsupport::ReadAtomLayout(targetPath);
  std::vector<std::string> types;
  for (const AtomRecord& atom : top) {
    if (atom.depth == 0) types.push_back(atom.type);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"ftyp", "uuid", "moov", "mdat"}));
}

// A fixed sample size describes equal samples; they are copied, each its own chunk.
TEST_F(InterleaveTest, FixedSizeSamplesAreCopied) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.sound.sampleSizes.clear();
  recipe.sound.fixedSampleSize = 4;
  recipe.sound.fixedSampleCount = 4;
  recipe.sound.stts = {{4, 1}};
  recipe.sound.stsc = {{1, 2}};
  ASSERT_EQ(Rewrite(recipe, 1, 2), S_OK);
  EXPECT_EQ(MdatBody(), Expected({{'V', 0}, {'A', 0}, {'V', 1}, {'A', 1}, {'V', 2}, {'A', 2}, {'A', 3}}));
  ExpectOffsetsPointAtSamples(1, 'A', 4);
  EXPECT_EQ(TableEntries("stsz", 1, 12), (std::vector<uint32_t>{4, 4}));  // fixed size, count
}

// Samples too large to read a chunk whole go straight from the source into
// the copy buffer, one larger than the buffer in several pieces.
TEST_F(InterleaveTest, LargeSamplesPassThroughTheBufferInPieces) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.video.sampleSizes = {5 * 1024 * 1024 + 3, 300 * 1024, 10};
  ASSERT_EQ(Rewrite(recipe, 1, 1), S_OK);
  EXPECT_EQ(MdatBody(), Expected({{'V', 0}, {'A', 0}, {'V', 1}, {'A', 1}, {'V', 2}, {'A', 2}}));
  ExpectOffsetsPointAtSamples(0, 'V', 3);
}

// Zero-size samples have no bytes to copy, whether a whole chunk of them
// or one among others, but keep their entries: a chunk offset each (where
// the next sample goes) and their size 0.
TEST_F(InterleaveTest, ZeroSizeSamplesKeepTheirEntries) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.video.sampleSizes = {0, 0, 300, 0, 400, 0};
  recipe.video.stsc = {{1, 2}};
  recipe.sound.sampleSizes = {0, 0, 0, 50, 0, 100};
  recipe.sound.stsc = {{1, 3}};
  recipe.sound.stts = {{6, 1024}};
  ASSERT_EQ(Rewrite(recipe, 3, 2), S_OK);
  EXPECT_EQ(MdatBody(), Expected({{'V', 2}, {'A', 3}, {'A', 5}, {'V', 4}}));
  ExpectOffsetsPointAtSamples(0, 'V', 6);
  ExpectOffsetsPointAtSamples(1, 'A', 6);
  const std::vector<uint32_t> videoOffsets = TableEntries("stco", 0, 16);
  ASSERT_EQ(videoOffsets.size(), 6u);
  EXPECT_EQ(videoOffsets[0], videoOffsets[2]);  // nothing written before the first bytes
  EXPECT_EQ(TableEntries("stsz", 1, 12), (std::vector<uint32_t>{0, 6, 0, 0, 0, 50, 0, 100}));
  EXPECT_EQ(TableEntries("stsz", 0, 12), (std::vector<uint32_t>{0, 6, 0, 0, 300, 0, 400, 0}));
}

// The first sample goes right behind the mdat header; the atoms after mdat
// follow the last sample.
TEST_F(InterleaveTest, MoovFollowsTheLastSample) {
  ASSERT_EQ(Rewrite(TenSecondMovie(), 1, 1), S_OK);
  const auto layout = testsupport::ReadAtomLayout(targetPath);
  const auto mdat = testsupport::FindAtomsByPath(layout, "mdat");
  const auto moov = testsupport::FindAtomsByPath(layout, "moov");
  ASSERT_EQ(mdat.size(), 1u);
  ASSERT_EQ(moov.size(), 1u);
  EXPECT_EQ(mdat[0].size, 1208u);
  EXPECT_EQ(mdat[0].offset, 28u + 148u);
  EXPECT_EQ(moov[0].offset, mdat[0].offset + 1208);
  EXPECT_EQ(TableEntries("stco", 0, 16).front(), 28u + 148u + 8u);
  const auto edts = testsupport::FindAtomsByPath(layout, "moov/trak/edts");
  ASSERT_EQ(edts.size(), 2u);
  EXPECT_EQ(edts[0].size, 36u);
  EXPECT_EQ(lines.back(), "----------</dump>");
}

// A target that holds more than the output is emptied first: nothing of
// it is left behind the last atom.
TEST_F(InterleaveTest, AnExistingTargetIsEmptied) {
  const std::string target = testsupport::ClipMaker::PathFor("interleaved-over-old.mp4");
  ASSERT_TRUE(testsupport::WriteFileBytes(target, Bytes(100000, 0xEE)));
  ASSERT_EQ(Rewrite(ThreeAndFive(2), 2, 2, target), S_OK);
  EXPECT_EQ(MdatBody(), Expected(kThreeAndFiveOrder));
  uint64_t end = 0;
  for (const AtomRecord& atom : testsupport::ReadAtomLayout(target)) {
    if (atom.depth == 0) end = atom.offset + atom.size;
  }
  EXPECT_EQ(std::filesystem::file_size(target), end);
}

// The handle the program writes through, on a disk that takes nothing.
TEST_F(InterleaveTest, AFullDiskIsAFailure) {
  movie.Options = DefaultOptions();
  ASSERT_EQ(AnalyzeBytes(movie, BuildMovieFile(TenSecondMovie(), 1, 1)).result, S_OK);
  File full;
  ASSERT_EQ(
      full.Open("/dev/full", OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE),
      S_OK);
  HRESULT flushed = S_OK;
  lines = CaptureLines([&] {
    EXPECT_EQ(movie.PrepareForPsp(), S_OK);
    flushed = movie.Flush(full);
  });
  EXPECT_EQ(flushed, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_EQ(lines.back(), "Can't write the samples to the output file");
}

TEST_F(InterleaveTest, ATargetThatCannotBeCreatedIsAFailure) {
  const HRESULT result = Rewrite(TenSecondMovie(), 1, 1, "/nonexistent-folder/out.mp4");
  EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(lines.back(), "Can't write to output file");
}

// The output is judged before its tree is written: a tree the verdict
// refuses (here the movie's metadata atom taken away after the rewrite
// made it) fails the run, and the tree is not written.
TEST(InterleaveMediaTest, AnOutputTheVerdictRefusesIsNotWritten) {
  MovieFile movie;
  movie.Options = DefaultOptions();
  ASSERT_EQ(AnalyzeBytes(movie, BuildMovieFile(TenSecondMovie(), 1, 1)).result, S_OK);
  const std::string target = testsupport::ClipMaker::PathFor("refused-output.mp4");
  HRESULT result = S_OK;
  const std::vector<std::string> lines = CaptureLines([&] {
    ASSERT_EQ(movie.PrepareForPsp(), S_OK);
    Atom* moov = AtomTree::FindAtom(movie.Tree.TopLevelAtoms, Code("moov"), false);
    ASSERT_NE(moov, nullptr);
    Atom* title = AtomTree::FindUuidAtom(moov->FirstChild, Code("USMT"));
    ASSERT_NE(title, nullptr);
    for (Atom** link = &moov->FirstChild; *link != nullptr; link = &(*link)->Next) {
      if (*link == title) {
        *link = title->Next;
        break;
      }
    }
    result = movie.FlushThroughReplacement(target.c_str());
  });
  EXPECT_EQ(result, E_FAIL);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "The output would be incompatible with PSP ('uuid:USMT' not found on moov); nothing is written");
  // Nothing takes the target's place.
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A movie that was never prepared has no plan: nothing is opened or written.
TEST(InterleaveMediaTest, WithoutAPlanNothingIsWritten) {
  MovieFile movie;
  movie.Tree.TopLevelAtoms = movie.Tree.NewAtom(Code("ftyp"), 0);
  const std::string target = testsupport::ClipMaker::PathFor("never-prepared.mp4");
  std::vector<std::string> lines;
  HRESULT result = S_OK;
  lines = CaptureLines([&] { result = movie.FlushThroughReplacement(target.c_str()); });
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(lines, (std::vector<std::string>{"Nothing to rewrite: no video and sound sample tables"}));
  EXPECT_EQ(testsupport::ReadFileRange(target, 0, 16), Bytes{});
}

// Every atom comes out exactly its size, or the output is refused: a
// container whose size was not brought up to date with its children, and a
// leaf whose bytes are not all in memory, are not written as they stand.
TEST(WriteAtomsTest, AnAtomWhoseBytesDoNotMatchItsSizeIsRefused) {
  struct Case {
    const char* name;
    uint32_t containerSize;  // the children take 8 + 16 bytes
    uint32_t leafSize;
    HRESULT result;
  } cases[] = {{"Matching", 24, 16, S_OK},
               {"StaleContainerSize", 40, 16, kAtomfixMalformedInput},
               {"LeafPastItsBuffer", 24 + 4096, 16 + 4096, kAtomfixMalformedInput}};
  for (const Case& c : cases) {
    MovieFile movie;
    Atom* moov = movie.Tree.NewAtom(Code("moov"), 8);
    Atom* leaf = movie.Tree.NewAtom(Code("free"), 16);
    moov->FirstChild = leaf;
    ASSERT_EQ(movie.Tree.SetAtomSize(moov, c.containerSize, 0), S_OK);
    ASSERT_EQ(movie.Tree.SetAtomSize(leaf, c.leafSize, 0), S_OK);
    const std::string path = testsupport::ClipMaker::PathFor(std::string("write-atoms-") + c.name + ".mp4");
    File target;
    ASSERT_EQ(target.Open(path.c_str(), CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE, 0), S_OK);
    TargetWriter writer(target);
    File noSource;
    SourceContentCopier contents(noSource);
    EXPECT_EQ(WriteAtoms(moov, writer, contents), c.result) << c.name;
  }
}

}  // namespace
}  // namespace atomfixtest
