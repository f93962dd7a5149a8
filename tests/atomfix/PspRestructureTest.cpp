/*
 * Builds small movies in memory, reads them with AnalyzeBytes, runs PrepareForPsp and checks the
 * atom tree, the track plan and the printed lines. RestructureTest holds the options, movie,
 * result and lines that its tests share; RefusalTest and ChunkLayoutTest add a parameter to it,
 * for sources that must be turned down and for the order of chunks. The suites at the end use
 * their own MovieFile to check which track is picked, what happens to track references and when
 * 'mvex' is accepted. Expected numbers follow from the recipe, so a changed recipe changes them
 * too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "atomfix/tables/PspTracks.h"
#include "common/ResultCodes.h"
#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

using Types = std::vector<std::string>;

// A test first sets options and builds its bytes, then calls Prepare once, then looks at the tree.
// Googletest makes a new fixture object for each test, so no movie carries over.
class RestructureTest : public testing::Test {
 protected:
  // Reads the bytes as the program does, then restructures them.
  HRESULT Prepare(const Bytes& file) {
    // The options are copied here; a change to the fixture's options after Prepare has no effect
    // on the movie.
    movie.Options = options;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // returns an HRESULT.
    EXPECT_EQ(AnalyzeBytes(movie, file).result, S_OK);
    // Captures what PrepareForPsp prints, not what the analysis printed, and takes out the
    // playback report. The refusal tests rely on this when they compare the whole list with a
    // single line.
    lines = testsupport::WithoutPlaybackReport(CaptureLines([&] { prepared = movie.PrepareForPsp(); }));
    return prepared;
  }
  // The array parameter takes a literal of exactly four characters plus its terminator, so a type
  // of the wrong length doesn't compile. The search stays on the top level.
  Atom* Top(const char (&type)[5]) { return AtomTree::FindAtom(movie.Tree.TopLevelAtoms, Code(type), false); }
  Atom* Moov() { return Top("moov"); }
  Atom* Track(int index) {
    Atom* atom = Moov()->FirstChild;
    // Counts from 0 and steps the counter on 'trak' atoms alone, since && skips the increment for
    // other types. Track(1) passes 'mvhd' and the first track and returns the second; with fewer
    // tracks the result is null.
    for (int seen = -1; atom != nullptr; atom = atom->Next) {
      if (atom->Type == Code("trak") && ++seen == index) return atom;
    }
    return nullptr;
  }
  // Searches below the direct children too: 'hdlr' and 'mdhd' are found from the track although
  // they lie inside its 'mdia'.
  static Atom* Child(Atom* parent, const char (&type)[5]) {
    return AtomTree::FindAtom(parent->FirstChild, Code(type), true);
  }
  bool Printed(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  AtomfixOptions options = DefaultOptions();
  MovieFile movie;
  // Starts as a failure, so a preparation that never ran can't pass for S_OK.
  HRESULT prepared = E_UNEXPECTED;
  std::vector<std::string> lines;
};

TEST_F(RestructureTest, TopLevelBecomesFtypProfileMdatMoov) {
  ASSERT_EQ(Prepare(BuildMovieFile(TenSecondMovie())), S_OK);
  EXPECT_EQ(TopLevelTypes(movie), (Types{"ftyp", "uuid", "mdat", "moov"}));
  Atom* ftyp = Top("ftyp");
  // 8 bytes of header, the major brand MSNV, a zero version and three compatible brands: 8 + 4 + 4
  // + 12 = 28.
  EXPECT_EQ(BufferBytes(ftyp, 28), (Bytes{0, 0, 0,   28,  'f', 't', 'y', 'p', 'M', 'S', 'N', 'V', 0,   0,
                                          0, 0, 'M', 'S', 'N', 'V', 'i', 's', 'o', 'm', 'm', 'p', '4', '2'}));
  // The atom behind 'ftyp' is the profile, with the fixed length that its layout adds up to.
  EXPECT_EQ(ftyp->Next->Size, 148u);
}

TEST_F(RestructureTest, SourceWithoutFtypGainsTheFixedOneInFront) {
  Bytes file = BuildMovieFile(TenSecondMovie());
  // The 24-byte ftyp becomes a free atom of the same size, so every chunk
  // offset stays right.
  std::memcpy(file.data() + 4, "free", 4);
  ASSERT_EQ(Prepare(file), S_OK);
  EXPECT_EQ(TopLevelTypes(movie), (Types{"ftyp", "uuid", "free", "mdat", "moov"}));
  ASSERT_NE(Top("ftyp"), nullptr);
  EXPECT_EQ(BufferBytes(Top("ftyp"), 28),
            (Bytes{0, 0, 0,   28,  'f', 't', 'y', 'p', 'M', 'S', 'N', 'V', 0,   0,
                   0, 0, 'M', 'S', 'N', 'V', 'i', 's', 'o', 'm', 'm', 'p', '4', '2'}));
}

TEST_F(RestructureTest, AnExistingProfileKeepsItsPlace) {
  Bytes file = BuildMovieFile(TenSecondMovie());
  // Too short for a profile and placed last on purpose: it has to grow to 148 bytes where it
  // stands, and no second one may appear behind 'ftyp'.
  const Bytes prof = testsupport::MakeUuid("PROF", 10);
  file.insert(file.end(), prof.begin(), prof.end());
  ASSERT_EQ(Prepare(file), S_OK);
  EXPECT_EQ(TopLevelTypes(movie), (Types{"ftyp", "mdat", "moov", "uuid"}));
  EXPECT_EQ(AtomTree::LastAtom(movie.Tree.TopLevelAtoms)->Size, 148u);
}

TEST_F(RestructureTest, MoovKeepsHeaderAndTracksAndGainsItsTitle) {
  MovieRecipe recipe = TenSecondMovie();
  // Neither of these atoms is in the expected list of children, so both must go.
  recipe.extraMoovChildren = {MakeContainer("udta", {MakeAtom("cprt", Bytes(6, 1))}),
                              MakeAtom("iods", Bytes(16, 2))};
  ASSERT_EQ(Prepare(BuildMovieFile(recipe)), S_OK);
  EXPECT_EQ(ChildTypes(Moov()), (Types{"mvhd", "trak", "trak", "uuid"}));
  EXPECT_EQ(ChildTypes(Track(0)), (Types{"tkhd", "mdia", "uuid", "edts"}));
  // Offset 104 is the next track ID in a version-0 'mvhd': one more than the higher of the two IDs
  // in use.
  EXPECT_EQ(U32At(Moov()->FirstChild, 104), 3u);  // next track ID
}

TEST_F(RestructureTest, TracksThePspDoesNotKnowAreRemoved) {
  MovieRecipe recipe = TenSecondMovie();
  TrackRecipe text = recipe.sound;
  text.handler = "text";
  TrackRecipe secondSound = recipe.sound;
  // A track of an unknown kind, a second sound track, a track without a handler.
  recipe.extraMoovChildren = {MakeFullTrack(text), MakeFullTrack(secondSound),
                              MakeContainer("trak", {MakeTkhd(5, 100)})};
  ASSERT_EQ(Prepare(BuildMovieFile(recipe)), S_OK);
  EXPECT_EQ(ChildTypes(Moov()), (Types{"mvhd", "trak", "trak", "uuid"}));
  EXPECT_EQ(FourCCText(HandlerType(*Child(Track(1), "hdlr"))), "soun");
}

TEST_F(RestructureTest, TrackIdsFollowTheOrderOfTheTracks) {
  ASSERT_EQ(Prepare(BuildMovieFile(TenSecondMovie())), S_OK);
  EXPECT_EQ(movie.Plan->video.newTrackId, 1u);
  EXPECT_EQ(movie.Plan->sound.newTrackId, 2u);
  // Offset 20 is the track ID in a version-0 'tkhd'. It has to agree with the plan and with the
  // profile, where 64 holds the sound track's ID and 108 the video track's.
  EXPECT_EQ(U32At(Child(Track(0), "tkhd"), 20), 1u);
  EXPECT_EQ(U32At(Child(Track(1), "tkhd"), 20), 2u);
  // The profile names them too.
  EXPECT_EQ(U32At(Top("uuid"), 64), 2u);
  EXPECT_EQ(U32At(Top("uuid"), 108), 1u);
}

TEST_F(RestructureTest, SoundFirstSwapsTheTrackIds) {
  MovieRecipe recipe = TenSecondMovie();
  // The handlers move along with the recipes, so the sound track now comes first. IDs go by
  // position and not by kind.
  std::swap(recipe.video, recipe.sound);
  // BuildMovieFile lays out the first track's samples first either way.
  ASSERT_EQ(Prepare(BuildMovieFile(recipe)), S_OK);
  EXPECT_EQ(movie.Plan->sound.newTrackId, 1u);
  EXPECT_EQ(movie.Plan->video.newTrackId, 2u);
}

// A movie of 10 seconds (timescale 600, duration 6000) with tracks of 10
// seconds, rewritten with the default timescales 90000 and 24000 at the
// video's own rate: every header says what the tables hold.
TEST_F(RestructureTest, DurationsOfTheTenSecondMovie) {
  // 3/10 of a frame per second makes a frame last 10/3 seconds, or 300000 ticks at 90000. Three
  // frames then fill 900000 ticks, exactly the ten seconds of the source.
  options.frmrate = 3;
  options.frmscale = 10;
  ASSERT_EQ(Prepare(BuildMovieFile(TenSecondMovie())), S_OK);
  Atom* mvhd = Moov()->FirstChild;
  EXPECT_EQ(U32At(mvhd, 20), 90000u);
  EXPECT_EQ(U32At(mvhd, 24), 900000u);
  Atom* video = Track(0);
  // The 'tkhd' duration counts in the movie's timescale, the 'mdhd' duration in the track's own.
  // The sound track shows the difference: 10 seconds are 900000 in its 'tkhd' but 240000 in its
  // 'mdhd'.
  EXPECT_EQ(U32At(Child(video, "tkhd"), 28), 900000u);
  EXPECT_EQ(U32At(Child(video, "mdhd"), 20), 90000u);
  EXPECT_EQ(U32At(Child(video, "mdhd"), 24), 900000u);
  // Width and height are 16.16 fixed point, hence the shift.
  EXPECT_EQ(U32At(Child(video, "tkhd"), 84), 320u << 16);
  EXPECT_EQ(U32At(Child(video, "tkhd"), 88), 240u << 16);
  Atom* sound = Track(1);
  EXPECT_EQ(U32At(Child(sound, "tkhd"), 28), 900000u);
  EXPECT_EQ(U32At(Child(sound, "mdhd"), 20), 24000u);
  EXPECT_EQ(U32At(Child(sound, "mdhd"), 24), 240000u);
  for (Atom* track : {video, sound}) {
    Atom* edts = Child(track, "edts");
    ASSERT_NE(edts, nullptr);
    // 8 bytes of 'edts' header and an edit list of 28. The list lies in the buffer of 'edts' and
    // is no child atom, so its fields are read at offsets from the start of 'edts': size at 8,
    // entry count at 20, duration at 24, media time at 28, rate 1.0 at 32.
    EXPECT_EQ(edts->Size, 36u);
    EXPECT_EQ(edts->FirstChild, nullptr);
    EXPECT_EQ(U32At(edts, 8), 28u);
    EXPECT_EQ(U32At(edts, 20), 1u);
    EXPECT_EQ(U32At(edts, 24), 900000u);
    EXPECT_EQ(U32At(edts, 28), 0u);
    EXPECT_EQ(U32At(edts, 32), 0x00010000u);
  }
}

// Durations follow the rewritten tables, not the source's headers: at the
// default 29.97 frames a second the three frames last 9009 ticks, and the
// movie lasts as long as its longer track, the sound.
TEST_F(RestructureTest, DurationsFollowTheRetimedTables) {
  ASSERT_EQ(Prepare(BuildMovieFile(TenSecondMovie())), S_OK);
  Atom* video = Track(0);
  // One frame lasts 90000 * 1001 / 30000 = 3003 ticks, and three of them 9009.
  EXPECT_EQ(U32At(Child(video, "mdhd"), 24), 9009u);
  EXPECT_EQ(U32At(Child(video, "tkhd"), 28), 9009u);
  EXPECT_EQ(U32At(Child(video, "edts"), 24), 9009u);
  EXPECT_EQ(U32At(Child(Track(1), "tkhd"), 28), 900000u);
  // The larger of 9009 and 900000: the movie's duration is the longest track's and not the sum.
  EXPECT_EQ(U32At(Moov()->FirstChild, 24), 900000u);
}

TEST_F(RestructureTest, HandlersGetTheirFixedNames) {
  ASSERT_EQ(Prepare(BuildMovieFile(TenSecondMovie())), S_OK);
  Atom* hdlr = Child(Track(1), "hdlr");
  // 32 bytes come before the name, the name has 19 characters and two zero bytes follow: 32 + 19 +
  // 2 = 53.
  ASSERT_EQ(hdlr->Size, 53u);
  const Bytes name = BufferBytes(hdlr, 53);
  EXPECT_EQ(std::string(name.begin() + 32, name.begin() + 51), "Sound Media Handler");
  EXPECT_EQ(name[51], 0);
  EXPECT_EQ(name[52], 0);
}

// Version-1 headers carry 64-bit times: fields are read and written at
// their own offsets.
TEST_F(RestructureTest, VersionOneHeadersAtTheirOffsets) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.version1Movie = true;
  // Just the video track gets the long form, while the sound track keeps version 0, so one file
  // holds both and the version must be looked up header by header.
  recipe.video.version1 = true;
  options.frmrate = 3;
  options.frmscale = 10;
  ASSERT_EQ(Prepare(BuildMovieFile(recipe)), S_OK);
  Atom* mvhd = Moov()->FirstChild;
  // The two times before the timescale take 8 bytes each instead of 4, which moves it from 20 to
  // 28. The duration is 64 bits wide as well, so fields behind it move by 12: the next track ID
  // from 104 to 116, the width from 84 to 96.
  EXPECT_EQ(U32At(mvhd, 28), 90000u);
  EXPECT_EQ(U64At(mvhd, 32), 900000u);
  EXPECT_EQ(U32At(mvhd, 116), 3u);
  Atom* tkhd = Child(Track(0), "tkhd");
  EXPECT_EQ(U32At(tkhd, 28), 1u);
  EXPECT_EQ(U64At(tkhd, 36), 900000u);
  EXPECT_EQ(U32At(tkhd, 96), 320u << 16);
  EXPECT_EQ(U32At(tkhd, 100), 240u << 16);
  Atom* mdhd = Child(Track(0), "mdhd");
  EXPECT_EQ(U32At(mdhd, 28), 90000u);
  EXPECT_EQ(U64At(mdhd, 32), 900000u);
}

TEST_F(RestructureTest, MdatIsSizedForTheSamples) {
  ASSERT_EQ(Prepare(BuildMovieFile(TenSecondMovie())), S_OK);
  EXPECT_EQ(movie.Plan->video.SamplesSize(), 1000u);
  EXPECT_EQ(movie.Plan->sound.SamplesSize(), 200u);
  // 1000 bytes of video, 200 of sound and the 8-byte header.
  EXPECT_EQ(Top("mdat")->Size, 1208u);
  EXPECT_TRUE(Printed("VideoSamplesSize: 1000"));
  EXPECT_TRUE(Printed("AudioSamplesSize: 200"));
  EXPECT_TRUE(Printed("       mdat size: 1208"));
  // The first and last captured lines must be these markers, so nothing may be printed before or
  // after the dump except the playback report, which Prepare removes.
  EXPECT_EQ(lines.front(), "------------<org>");
  EXPECT_EQ(lines.back(), "----------</dump>");
}

TEST_F(RestructureTest, OnlyTheFirstMdatStays) {
  Bytes file = BuildMovieFile(TenSecondMovie());
  // These bytes belong to no sample; they are appended after 'moov', so the chunk offsets of the
  // tracks still hold.
  const Bytes second = MakeAtom("mdat", Bytes(20, 0x55));
  file.insert(file.end(), second.begin(), second.end());
  ASSERT_EQ(Prepare(file), S_OK);
  EXPECT_EQ(TopLevelTypes(movie), (Types{"ftyp", "uuid", "mdat", "moov"}));
}

TEST_F(RestructureTest, FixedSizeSoundSamplesCount) {
  MovieRecipe recipe = TenSecondMovie();
  recipe.sound.sampleSizes.clear();
  // One size for the whole table instead of a list: 6 samples of 4 bytes make the 24 expected
  // below. The timing table is set to 6 samples as well, so that the tables agree.
  recipe.sound.fixedSampleSize = 4;
  recipe.sound.fixedSampleCount = 6;
  recipe.sound.stts = {{6, 1}};
  ASSERT_EQ(Prepare(BuildMovieFile(recipe)), S_OK);
  EXPECT_EQ(movie.Plan->sound.SamplesSize(), 24u);
}

// The change may edit the recipe, the options or both. The line is the complete expected output,
// so a second message fails the test.
struct RefusalCase {
  const char* name;
  std::function<void(MovieRecipe&, AtomfixOptions&)> change;
  HRESULT result;
  std::string line;
};
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds the parameter without another testing::Test base; RestructureTest
// already brings one.
class RefusalTest : public RestructureTest, public testing::WithParamInterface<RefusalCase> {};

// Refused before anything changes: one line says why, and the tree is as read.
TEST_P(RefusalTest, SaysWhyAndChangesNothing) {
  MovieRecipe recipe = TenSecondMovie();
  // Must run before Prepare, which copies the options, and before the recipe is turned into bytes.
  GetParam().change(recipe, options);
  EXPECT_EQ(Prepare(BuildMovieFile(recipe)), GetParam().result);
  EXPECT_EQ(lines, (std::vector<std::string>{GetParam().line}));
  // The order of the source, with no profile added: the check has to come before the first change
  // to the tree.
  EXPECT_EQ(TopLevelTypes(movie), (Types{"ftyp", "mdat", "moov"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        RefusalCase{"FrameRateZero", [](MovieRecipe&, AtomfixOptions& o) { o.frmrate = 0; },
                    kAtomfixInvalidArguments, "Invalid option: frmrate must not be 0"},
        RefusalCase{"FrameScaleZero", [](MovieRecipe&, AtomfixOptions& o) { o.frmscale = 0; },
                    kAtomfixInvalidArguments, "Invalid option: frmscale must not be 0"},
        RefusalCase{"TimescaleZero", [](MovieRecipe&, AtomfixOptions& o) { o.timescale = 0; },
                    kAtomfixInvalidArguments, "Invalid option: timescale must not be 0"},
        RefusalCase{"SamplingZero", [](MovieRecipe&, AtomfixOptions& o) { o.sampling = 0; },
                    kAtomfixInvalidArguments, "Invalid option: sampling must not be 0"},
        RefusalCase{"MovieTimescaleZero", [](MovieRecipe& s, AtomfixOptions&) { s.movieTimescale = 0; },
                    kAtomfixInvalidArguments, "Invalid source: the movie timescale is 0"},
        RefusalCase{"OnlyVideo", [](MovieRecipe& s, AtomfixOptions&) { s.sound.handler = "vide"; }, E_FAIL,
                    "Unsupported source: no sound track (the PSP layout needs a video and a sound track)"},
        RefusalCase{"OnlySound", [](MovieRecipe& s, AtomfixOptions&) { s.video.handler = "soun"; }, E_FAIL,
                    "Unsupported source: no video track (the PSP layout needs a video and a sound track)"},
        RefusalCase{"NoTracks",
                    [](MovieRecipe& s, AtomfixOptions&) {
                      s.video.handler = "text";
                      s.sound.handler = "text";
                    },
                    kAtomfixMalformedInput, "Invalid source: no 'moov' with a video or a sound track"},
        RefusalCase{"StszListsFewerSamplesThanTheChunksHold",
                    [](MovieRecipe& s, AtomfixOptions&) {
                      // Claims four samples in a chunk while the size table lists three.
                      s.video.stsc = {{1, 4}};
                    },
                    kAtomfixMalformedInput, "Invalid source: the sample tables of the video track disagree"},
        RefusalCase{"SeveralTimingEntriesThatDoNotAddUp",
                    [](MovieRecipe& s, AtomfixOptions&) {
                      // Two entries of one sample each cover two samples, but the track has three.
                      s.sound.stts = {{1, 1024}, {1, 512}};
                    },
                    kAtomfixMalformedInput, "Invalid source: the timing tables of the sound track disagree"},
        RefusalCase{"SampleOutsideTheSource",
                    [](MovieRecipe& s, AtomfixOptions&) { s.sound.chunkOffsetError = 1000000; },
                    kAtomfixMalformedInput, "Invalid source: a sound sample lies outside the source file"},
        RefusalCase{"NoSamples",
                    [](MovieRecipe& s, AtomfixOptions&) {
                      // The timing table is set to zero samples along with the size table.
                      // Otherwise the tables would disagree, which is a different refusal.
                      s.video.sampleSizes.clear();
                      s.video.stts = {{0, 20}};
                    },
                    E_FAIL, "Unsupported source: the video track has no samples"},
        RefusalCase{"FrameRateTooLarge", [](MovieRecipe&, AtomfixOptions& o) { o.frmrate = 0xFFFFFFFF; },
                    kAtomfixInvalidArguments, "Invalid option: frmrate is too large"},
        // The profile's 16.16 frame rate would not fit its field.
        RefusalCase{"ProfileFrameRateTooLarge",
                    [](MovieRecipe&, AtomfixOptions& o) {
                      // The whole part of a 16.16 number ends at 65535, so 70000 frames per second
                      // has no such form even though it is a valid fraction.
                      o.frmrate = 70000;
                      o.frmscale = 1;
                    },
                    kAtomfixInvalidArguments, "Invalid option: frmrate is too large"},
        RefusalCase{"FrameScaleTooLarge",
                    [](MovieRecipe&, AtomfixOptions& o) {
                      // One frame would last 4294967295 seconds, far more ticks than a 32-bit
                      // duration holds.
                      o.frmrate = 1;
                      o.frmscale = 0xFFFFFFFF;
                    },
                    kAtomfixInvalidArguments, "Invalid option: frmscale is too large"},
        // Ten seconds at this timescale overflow the 32-bit track durations.
        RefusalCase{"TimescaleTooLarge", [](MovieRecipe&, AtomfixOptions& o) { o.timescale = 0xFFFFFFFF; },
                    kAtomfixInvalidArguments, "Invalid option: timescale is too large"},
        RefusalCase{"SamplingTooLarge", [](MovieRecipe&, AtomfixOptions& o) { o.sampling = 0xFFFFFFFF; },
                    kAtomfixInvalidArguments, "Invalid option: sampling is too large"},
        // Sound of one tick per sample at a third of its rate.
        RefusalCase{"SamplesWouldLastNoTicks",
                    [](MovieRecipe& s, AtomfixOptions& o) {
                      s.sound.stts = {{3, 1}};
                      o.sampling = 8000;
                    },
                    E_FAIL, "Unsupported source: sound samples would last 0 ticks at the timescale 8000"},
        // The sound chunk starts inside the video's.
        RefusalCase{
            "ChunksOverlap",
            [](MovieRecipe& s, AtomfixOptions&) { s.sound.chunkOffsetError = static_cast<uint32_t>(-100); },
            kAtomfixMalformedInput, "Invalid source: chunks of samples overlap"},
        // The short container costs its parent 4 bytes less than the reader
        // consumed; a leaf cut short by the end of the file makes up for it.
        RefusalCase{"AtomShorterThanItsHeader",
                    [](MovieRecipe& s, AtomfixOptions&) {
                      // The declared sizes 4 + 12 add up to 16, the length of the two bare
                      // headers, so the size of the parent still works out and the reader accepts
                      // the file. Only the later check finds the short atom.
                      s.extraMoovChildren = {AtomBuilder("tref").BuildWithSize(4),
                                             AtomBuilder("free").BuildWithSize(12)};
                    },
                    kAtomfixMalformedInput, "Invalid source: an atom is shorter than its 8-byte header"},
        // 'mvex' and a 'moov' that leaves every sample to the fragments.
        RefusalCase{"Fragmented",
                    [](MovieRecipe& s, AtomfixOptions&) {
                      s.extraMoovChildren = {MakeAtom("mvex", Bytes(8, 0))};
                      // With 'mvex' present, empty sample tables mean a fragmented file. Without
                      // it, the NoSamples case above gets a different line for an empty track.
                      s.video.sampleSizes.clear();
                      s.sound.sampleSizes.clear();
                    },
                    E_FAIL, "Unsupported source: fragmented file, 'moov' does not describe its samples"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Only the first 'moov' is checked; the sound samples of this second one
// would be 0xF6000004 samples of 0xFFFFFFFF bytes, whose new chunk-offset
// table alone would take 16 GiB.
TEST_F(RestructureTest, ASecondMoovIsRefused) {
  const MovieRecipe recipe = TenSecondMovie();
  Bytes file = BuildMovieFile(recipe);
  TrackRecipe sound = recipe.sound;
  sound.sampleSizes.clear();
  // A single size and a count describe these samples, so a tiny file can claim an enormous table.
  // The refusal must come before anything is allocated from the count.
  sound.fixedSampleSize = 0xFFFFFFFF;
  sound.fixedSampleCount = 0xF6000004;
  // Set by hand, as this track doesn't go through BuildMovieFile. 32 is where the samples of the
  // first 'moov' start: 24 bytes of 'ftyp' and 8 of 'mdat' header.
  sound.chunkOffsets = {32};
  const Bytes second = MakeAtom(
      "moov", testsupport::Concat({MakeMvhd(600, 6000), MakeFullTrack(recipe.video), MakeFullTrack(sound)}));
  file.insert(file.end(), second.begin(), second.end());
  EXPECT_EQ(Prepare(file), kAtomfixMalformedInput);
  EXPECT_EQ(lines, (std::vector<std::string>{"Invalid source: more than one 'moov'"}));
}

TEST_F(RestructureTest, EmptySourceIsRefused) {
  // Reading no bytes succeeds, as Prepare expects; it is the preparation that refuses, with the
  // same line as for a 'moov' without usable tracks.
  EXPECT_EQ(Prepare(Bytes{}), kAtomfixMalformedInput);
  EXPECT_EQ(lines, (std::vector<std::string>{"Invalid source: no 'moov' with a video or a sound track"}));
}

// Chunks that share bytes are found whether or not a track's chunks lie in
// file order. Three chunks of one sample each: video 300, 300, 400 bytes at
// 32, 332, 632; sound 50, 50, 100 bytes at 1032, 1082, 1132, as built.
struct ChunkLayoutCase {
  const char* name;
  std::vector<uint32_t> videoOffsets;
  std::vector<uint32_t> soundOffsets;
  bool overlap;
};
void PrintTo(const ChunkLayoutCase& row, std::ostream* out) { *out << row.name; }

class ChunkLayoutTest : public RestructureTest, public testing::WithParamInterface<ChunkLayoutCase> {};

TEST_P(ChunkLayoutTest, OverlappingChunksAreFoundInAnyOrder) {
  MovieRecipe recipe = TenSecondMovie();
  // One sample per chunk, so every chunk offset in a row places a single sample.
  recipe.video.stsc = {{1, 1}};
  recipe.sound.stsc = {{1, 1}};
  Bytes file = BuildMovieFile(recipe, 3, 3);
  // The video track's 'stco' comes first; its entries follow its type, the
  // version and the count.
  const char kStco[] = "stco";
  auto at = file.begin();
  for (const std::vector<uint32_t>* offsets : {&GetParam().videoOffsets, &GetParam().soundOffsets}) {
    at = std::search(at, file.end(), kStco, kStco + 4);
    ASSERT_NE(at, file.end());
    // From the type: 4 bytes of type, 4 of version and flags, 4 of entry count, then the first
    // offset.
    auto entry = at + 12;
    for (uint32_t offset : *offsets) {
      // Writes the offset with its highest byte first, as the file format needs: 332 becomes 00 00
      // 01 4C.
      for (int shift = 24; shift >= 0; shift -= 8) *entry++ = static_cast<uint8_t>(offset >> shift);
    }
    // Moves past the match, so the next search finds the 'stco' of the sound track. Without it the
    // same table would be found again and the video offsets overwritten.
    ++at;
  }
  if (GetParam().overlap) {
    EXPECT_EQ(Prepare(file), kAtomfixMalformedInput);
    EXPECT_EQ(lines, (std::vector<std::string>{"Invalid source: chunks of samples overlap"}));
  } else {
    EXPECT_EQ(Prepare(file), S_OK);
  }
}

// Chunks that merely touch are fine: out of order, sound at 1082, 1032 and 1132 ends at 1132, 1082
// and 1232. SoundInsideAVideoChunkInOrder puts bytes 600 to 650 into the video chunk from 332 to
// 632. In SoundChunksShareBytesOutOfOrder the 100-byte chunk at 1082 runs to 1182 and covers the
// one at 1132. In VideoChunksShareBytesOutOfOrder the chunk at 400 starts before the first one
// ends at 632.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkLayoutTest,
    testing::Values(
        ChunkLayoutCase{"AsBuilt", {32, 332, 632}, {1032, 1082, 1132}, false},
        ChunkLayoutCase{"SoundOutOfOrder", {32, 332, 632}, {1082, 1032, 1132}, false},
        ChunkLayoutCase{"VideoOutOfOrder", {332, 32, 632}, {1032, 1082, 1132}, false},
        ChunkLayoutCase{"SoundInsideAVideoChunkInOrder", {32, 332, 632}, {600, 1082, 1132}, true},
        ChunkLayoutCase{"SoundChunksShareBytesOutOfOrder", {32, 332, 632}, {1132, 1032, 1082}, true},
        ChunkLayoutCase{"SoundOnAVideoChunkOutOfOrder", {32, 332, 632}, {1082, 32, 1132}, true},
        ChunkLayoutCase{"VideoChunksShareBytesOutOfOrder", {332, 32, 400}, {1032, 1082, 1132}, true}),
    [](const testing::TestParamInfo<ChunkLayoutCase>& info) { return info.param.name; });

}  // namespace
}  // namespace atomfixtest

namespace atomfixtest {
namespace {

// Which track of a kind the verdict's and the rewrite's walk pick from two:
// the later one, unless it has no samples and the earlier one has, or it is
// disabled and the earlier one is enabled (a muxer disables every second
// track of a kind).
struct TrackChoiceCase {
  const char* name;
  uint32_t firstSamples;
  uint32_t secondSamples;
  bool picksSecond;
  // Enabled by default, so rows about sample counts alone can leave out both flags.
  bool firstEnabled = true;
  bool secondEnabled = true;
};
void PrintTo(const TrackChoiceCase& row, std::ostream* out) { *out << row.name; }

class TrackChoiceTest : public testing::TestWithParam<TrackChoiceCase> {};

// Two tracks of the kind under test, then one of the other kind, so the
// walk sees both before it ends.
TEST_P(TrackChoiceTest, ThePlayedTrackWins) {
  const TrackChoiceCase& c = GetParam();
  // The list holds character pointers; the loop variable is a std::string so that the ==
  // comparisons below compare text and not addresses.
  for (const std::string kind : {"vide", "soun"}) {
    auto track = [&](const std::string& handler, uint32_t trackId, uint32_t samples, bool enabled) {
      TrackRecipe recipe;
      recipe.handler = handler;
      recipe.trackId = trackId;
      // Every sample has 10 bytes; a count of 0 leaves the size table empty, which is how a row
      // makes a track without samples.
      recipe.sampleSizes.assign(samples, 10);
      recipe.stts = {{samples, 20}};
      recipe.chunkOffsets = {0};
      recipe.enabled = enabled;
      return MakeFullTrack(recipe);
    };
    const std::string other = kind == "vide" ? "soun" : "vide";
    // A lone 'moov' is enough, with no sample data behind it: FindPspTracks is called straight on
    // the tree, and PrepareForPsp doesn't run.
    const Bytes moovBytes = MakeAtom(
        "moov",
        testsupport::Concat({MakeMvhd(600, 6000), track(kind, 1, c.firstSamples, c.firstEnabled),
                             track(kind, 2, c.secondSamples, c.secondEnabled), track(other, 3, 1, true)}));
    MovieFile movie;
    ASSERT_EQ(AnalyzeBytes(movie, moovBytes).result, S_OK);
    const PspTracks tracks = FindPspTracks(movie.Tree.TopLevelAtoms);
    const Atom* picked = kind == "vide" ? tracks.video : tracks.sound;
    ASSERT_NE(picked, nullptr) << kind;
    const Atom* tkhd = AtomTree::FindAtom(picked->FirstChild, Code("tkhd"), false);
    // The IDs are still those of the source, so 1 and 2 tell which of the two tracks was picked.
    EXPECT_EQ(U32At(tkhd, 20), c.picksSecond ? 2u : 1u) << kind;
    // The track of the other kind comes last, so finding it shows that the walk didn't stop after
    // the first two.
    EXPECT_NE(kind == "vide" ? tracks.sound : tracks.video, nullptr) << kind;
  }
}

// The two rules are applied on their own. In SecondDisabledFirstEmpty the earlier track wins
// without any samples, because the later one is disabled and the earlier one isn't. With both
// disabled or both empty, neither rule applies and the later track wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackChoiceTest,
    testing::Values(TrackChoiceCase{"BothWithSamples", 3, 2, true},
                    TrackChoiceCase{"SecondEmpty", 3, 0, false}, TrackChoiceCase{"FirstEmpty", 0, 2, true},
                    TrackChoiceCase{"BothEmpty", 0, 0, true},
                    TrackChoiceCase{"SecondDisabled", 3, 2, false, true, false},
                    TrackChoiceCase{"FirstDisabled", 3, 2, true, false, true},
                    TrackChoiceCase{"BothDisabled", 3, 2, true, false, false},
                    // Neither rule lets the later one in.
                    TrackChoiceCase{"SecondDisabledFirstEmpty", 0, 2, false, true, false},
                    TrackChoiceCase{"SecondEmptyFirstDisabled", 3, 0, false, false, true}),
    [](const testing::TestParamInfo<TrackChoiceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace atomfixtest

namespace atomfixtest {
namespace {

// Track references follow the tracks that stay under their new IDs; those
// to removed tracks (a chapter track) go, and so does a 'tref' left empty.
TEST(TrackReferenceTest, OnlyReferencesToKeptTracksStay) {
  auto tref = [](std::initializer_list<Bytes> boxes) { return MakeContainer("tref", boxes); };
  // A reference box is its header followed by 32-bit track IDs, so two IDs give 16 bytes.
  auto references = [](const char* type, std::vector<uint32_t> ids) {
    AtomBuilder box(type);
    for (uint32_t id : ids) box.U32(id);
    return box.Build();
  };
  // In the second row 'chap' names just the removed track 3 and goes. 'sync' names 7 and 3: 7 is
  // the sound track, now 2, and 3 is dropped, which leaves one ID.
  const struct {
    const char* name;
    Bytes tref;
    std::vector<std::string> boxes;  // left in the video track's 'tref'; empty: no 'tref'
    std::vector<uint32_t> syncIds;
  } cases[] = {
      {"ChapterOnly", tref({references("chap", {3})}), {}, {}},
      {"ChapterAndSound", tref({references("chap", {3}), references("sync", {7, 3})}), {"sync"}, {2}},
  };
  for (const auto& c : cases) {
    MovieRecipe recipe = TenSecondMovie();
    // Differs from the new ID 2 on purpose; a reference copied without translation would still say
    // 7.
    recipe.sound.trackId = 7;
    recipe.video.extraChildren = {c.tref};
    TrackRecipe chapters;
    // A text track, which the rewrite removes, so ID 3 no longer exists afterwards.
    chapters.handler = "text";
    chapters.trackId = 3;
    chapters.sampleSizes = {4};
    recipe.extraMoovChildren = {MakeFullTrack(chapters)};
    MovieFile movie;
    movie.Options = DefaultOptions();
    ASSERT_EQ(AnalyzeBytes(movie, BuildMovieFile(recipe)).result, S_OK) << c.name;
    HRESULT prepared = E_UNEXPECTED;
    CaptureLines([&] { prepared = movie.PrepareForPsp(); });
    ASSERT_EQ(prepared, S_OK) << c.name;
    const Atom* moov = AtomTree::FindAtom(movie.Tree.TopLevelAtoms, Code("moov"), false);
    const Atom* video = AtomTree::FindAtom(moov->FirstChild, Code("trak"), false);
    const Atom* left = AtomTree::FindAtom(video->FirstChild, Code("tref"), false);
    // An empty list of boxes stands for no 'tref' at all; the checks below would read through a
    // null pointer.
    if (c.boxes.empty()) {
      EXPECT_EQ(left, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(left, nullptr) << c.name;
    EXPECT_EQ(ChildTypes(left), c.boxes) << c.name;
    const Atom* sync = left->FirstChild;
    // The size fixes the number of IDs left: 8 + 4 = 12 for one. Together with the value at offset
    // 8 this covers the whole box.
    EXPECT_EQ(sync->Size, 8 + 4 * c.syncIds.size()) << c.name;
    EXPECT_EQ(U32At(sync, 8), c.syncIds[0]) << c.name;
  }
}

}  // namespace
}  // namespace atomfixtest

namespace atomfixtest {
namespace {

// An 'mvex' alone says fragments may follow; with 'moov' describing the
// samples and no 'moof' the movie is whole (a phone's recording).
TEST(MovieExtendsTest, AMovieWithSamplesAndMvexIsRewritten) {
  MovieRecipe recipe = TenSecondMovie();
  // Differs from the Fragmented refusal in one point: the sample tables stay filled. The presence
  // of 'mvex' must not be enough to refuse a file. The test checks the result alone, not what
  // becomes of the atom.
  recipe.extraMoovChildren = {MakeContainer("mvex", {MakeAtom("trex", Bytes(24, 0))})};
  MovieFile movie;
  movie.Options = DefaultOptions();
  ASSERT_EQ(AnalyzeBytes(movie, BuildMovieFile(recipe)).result, S_OK);
  HRESULT prepared = E_UNEXPECTED;
  (void)CaptureLines([&] { prepared = movie.PrepareForPsp(); });
  EXPECT_EQ(prepared, S_OK);
}

}  // namespace
}  // namespace atomfixtest
