#include <gtest/gtest.h>

#include <cmath>

#include "atomfix/rewrite/SourceSettings.h"
#include "atomfix/tables/StreamProperties.h"
#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

// The track read by the reader, as a source's is.
TrackTables ReadTrack(MovieFile& movie, const Bytes& trak) {
  (void)AnalyzeBytes(movie, MakeContainer("moov", {trak}));
  return OpenTrackTables(movie.Tree.TopLevelAtoms != nullptr ? movie.Tree.TopLevelAtoms->FirstChild
                                                             : nullptr);
}

TrackTables TablesOf(MovieFile& movie, const TrackRecipe& recipe) {
  return ReadTrack(movie, MakeFullTrack(recipe));
}

TrackRecipe Track(uint32_t timescale, Entries stts, std::vector<uint32_t> sizes) {
  TrackRecipe recipe;
  recipe.mediaTimescale = timescale;
  recipe.stts = std::move(stts);
  recipe.sampleSizes = std::move(sizes);
  recipe.chunkOffsets = {0};
  return recipe;
}

std::vector<uint32_t> Sizes(size_t count, uint32_t size) { return std::vector<uint32_t>(count, size); }

// An 'stsz' that gives one size for count samples and lists none.
TrackRecipe FixedSizeTrack(uint32_t timescale, Entries stts, uint32_t count, uint32_t size) {
  TrackRecipe recipe = Track(timescale, std::move(stts), {});
  recipe.fixedSampleCount = count;
  recipe.fixedSampleSize = size;
  return recipe;
}

// Average over the samples' whole duration, maximum over the busiest second
// of decode time, both in kbit/s rounded.
TEST(StreamPropertiesTest, BitRatesAndFrameRate) {
  std::vector<uint32_t> burst = Sizes(60, 100);
  burst[40] = 5000;
  const struct {
    const char* name;
    TrackRecipe recipe;
    TrackBitRates rates;
    uint32_t frameRate;
  } cases[] = {
      // 30 fps for 2 s, 1000 bytes a frame: 240 kbit/s in every second.
      {"Steady", Track(600, {{60, 20}}, Sizes(60, 1000)), {240, 240}, 30u << 16},
      // A one-entry table stands for every sample, whatever its count says.
      {"OneEntryCountsStsz", Track(600, {{1, 20}}, Sizes(60, 1000)), {240, 240}, 30u << 16},
      // 10900 bytes in 2 s; the window holding the large frame: 29 x 100 +
      // 5000 bytes = 63.2 kbit.
      {"Burst", Track(600, {{60, 20}}, burst), {44, 63}, 30u << 16},
      // 10 frames in the first second, 20 in the second: 15 fps on average.
      {"VariableRate", Track(600, {{10, 60}, {20, 30}}, Sizes(30, 1000)), {120, 160}, 15u << 16},
      // Shorter than a second: the window holds everything.
      {"ShortTrack", Track(1000, {{4, 100}}, Sizes(4, 1000)), {80, 32}, 10u << 16},
      // 25 fps at 12800 ticks a second, as ffmpeg writes it.
      {"PalTimescale", Track(12800, {{50, 512}}, Sizes(50, 500)), {100, 100}, 25u << 16},
      // 29.97 fps: truncated 16.16.
      {"NtscRate", Track(30000, {{30, 1001}}, Sizes(30, 125)), {30, 30}, 1964115},
      // Samples that take no time have no rate.
      {"NoTime", Track(600, {{10, 0}}, Sizes(10, 100)), {0, 8}, 0},
      // One size for every sample: the same rates as the sizes listed.
      {"FixedSizeSteady", FixedSizeTrack(600, {{60, 20}}, 60, 1000), {240, 240}, 30u << 16},
      {"FixedSizeVariableRate", FixedSizeTrack(600, {{10, 60}, {20, 30}}, 30, 1000), {120, 160}, 15u << 16},
      // 16-bit PCM at a sample a tick: four billion samples in a few bytes
      // of table are counted, not walked (a walk would take minutes).
      {"FixedSizeFourBillion",
       FixedSizeTrack(48000, {{0xFFFFFFFF, 1}}, 0xFFFFFFFF, 2),
       {768, 768},
       48000u << 16},
      {"FixedSizeFourBillionInRuns",
       FixedSizeTrack(48000, {{0x7FFFFFFF, 1}, {0x7FFFFFFF, 2}}, 0xFFFFFFFF, 2),
       {512, 768},
       32000u << 16},
  };
  for (const auto& c : cases) {
    MovieFile movie;
    const TrackTables tables = TablesOf(movie, c.recipe);
    const TrackBitRates rates = MeasureBitRates(tables);
    EXPECT_EQ(rates.averageKbit, c.rates.averageKbit) << c.name;
    EXPECT_EQ(rates.maximumKbit, c.rates.maximumKbit) << c.name;
    EXPECT_EQ(MeasureFrameRate(tables), c.frameRate) << c.name;
  }
}

TEST(StreamPropertiesTest, TracksWithoutTablesMeasureNothing) {
  MovieFile movie;
  TrackRecipe noTimescale = Track(0, {{10, 20}}, Sizes(10, 100));
  EXPECT_EQ(MeasureBitRates(TablesOf(movie, noTimescale)).maximumKbit, 0u);
  const TrackTables none = OpenTrackTables(nullptr);
  EXPECT_EQ(MeasureBitRates(none).averageKbit, 0u);
  EXPECT_EQ(MeasureFrameRate(none), 0u);
  EXPECT_FALSE(ReadVideoStream(none).found);
  EXPECT_FALSE(ReadSoundStream(none).found);
}

// An 'esds' of one ES descriptor: object type, then the decoder's own bytes.
Bytes Esds(uint8_t esFlags, uint8_t objectType, const Bytes& specific, bool longSizes = false) {
  auto descriptor = [&](uint8_t tag, const Bytes& content) {
    Bytes out = {tag};
    if (longSizes) out.insert(out.end(), {0x80, 0x80, 0x80});
    out.push_back(static_cast<uint8_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  Bytes config = {objectType, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes info = descriptor(0x05, specific);
  config.insert(config.end(), info.begin(), info.end());
  Bytes es = {0, 1, esFlags};
  if ((esFlags & 0x80) != 0) es.insert(es.end(), {0, 2});
  if ((esFlags & 0x40) != 0) es.insert(es.end(), {3, 'a', 'b', 'c'});
  if ((esFlags & 0x20) != 0) es.insert(es.end(), {0, 3});
  const Bytes configDescriptor = descriptor(0x04, config);
  es.insert(es.end(), configDescriptor.begin(), configDescriptor.end());
  Bytes content = {0, 0, 0, 0};
  const Bytes esDescriptor = descriptor(0x03, es);
  content.insert(content.end(), esDescriptor.begin(), esDescriptor.end());
  return content;
}

TEST(StreamPropertiesTest, StreamDescriptor) {
  const Bytes aac = {0x12, 0x10};
  for (const uint8_t flags : {0x00, 0x80, 0x40, 0xE0}) {
    for (const bool longSizes : {false, true}) {
      const Bytes esds = Esds(flags, 0x40, aac, longSizes);
      const StreamDescriptor d = ParseStreamDescriptor(ByteReader(esds.data(), esds.size()));
      ASSERT_TRUE(d.found) << int{flags};
      EXPECT_EQ(d.objectTypeIndication, 0x40);
      ASSERT_EQ(d.specificInfoSize, 2u);
      EXPECT_EQ(d.specificInfo[0], 0x12);
    }
  }
  // Cut anywhere, the descriptor is not read past its bytes.
  const Bytes whole = Esds(0xE0, 0x40, aac, true);
  for (size_t cut = 0; cut + 3 < whole.size(); ++cut) {
    const StreamDescriptor d = ParseStreamDescriptor(ByteReader(whole.data(), cut));
    if (d.found) {
      EXPECT_LE(d.specificInfoSize, cut);
    }
  }
  EXPECT_FALSE(ParseStreamDescriptor(ByteReader()).found);
}

Bytes SoundEntry(uint16_t channels, uint32_t rate, const Bytes& esds) {
  AtomBuilder entry("mp4a");
  entry.Zeros(6).U16(1).U16(0).Zeros(6);
  entry.U16(channels).U16(16).U32(0).U32(rate << 16);
  entry.Append(MakeAtom("esds", esds));
  return entry.Build();
}

Bytes VideoEntry(const char (&type)[5], uint16_t width, uint16_t height, const std::vector<Bytes>& boxes) {
  AtomBuilder entry(type);
  entry.Zeros(6).U16(1).Zeros(16).U16(width).U16(height);
  entry.U32(0x00480000).U32(0x00480000).U32(0).U16(1).Zeros(32).U16(24).U16(0xFFFF);
  for (const Bytes& box : boxes) entry.Append(box);
  return entry.Build();
}

// A track whose 'stsd' holds entry, its 'tkhd' the given picture size.
TrackTables TrackWithEntry(MovieFile& movie, const Bytes& entry, const char* handler, uint32_t tkhdWidth = 0,
                           uint32_t tkhdHeight = 0) {
  const Bytes stsd = AtomBuilder("stsd").U32(0).U32(1).Append(entry).Build();
  const Bytes stbl = MakeContainer("stbl", {stsd, MakeTimingTable("stts", {{10, 20}}), MakeStsc({{1, 10}}),
                                            MakeStsz(Sizes(10, 100)), MakeStco({0})});
  Bytes tkhd = MakeTkhd(1, 200);
  const auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) tkhd[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  put(84, tkhdWidth);
  put(88, tkhdHeight);
  const Bytes mdia = MakeContainer(
      "mdia", {MakeMdhd(600, 200), testsupport::MakeHdlr(handler), MakeContainer("minf", {stbl})});
  return ReadTrack(movie, MakeAtom("trak", testsupport::Concat({tkhd, mdia})));
}

// The sound entry's rate and channels, the AAC configuration's where it
// names them; QuickTime's version-2 description (a phone's Live Photo LPCM)
// keeps its real ones behind the version-0 placeholders (3 channels, 1.0 Hz).
TEST(StreamPropertiesTest, SoundEntry) {
  const struct {
    const char* name;
    Bytes entry;
    uint32_t codec;
    uint32_t channels;
    uint32_t rate;
    uint8_t objectType;
    uint8_t audioObjectType;
  } cases[] = {
      // AAC-LC, 48 kHz, mono: muxers write 2 channels into the entry.
      {"MonoAac", SoundEntry(2, 48000, Esds(0, 0x40, {0x11, 0x88})), MakeFourCC("mp4a"), 1, 48000, 0x40, 2},
      {"SurroundAac", SoundEntry(2, 48000, Esds(0, 0x40, {0x11, 0xB0})), MakeFourCC("mp4a"), 6, 48000, 0x40,
       2},
      // Rate index 15: the channels follow a 24-bit rate.
      {"ExplicitRate", SoundEntry(2, 44100, Esds(0, 0x40, {0x17, 0x80, 0xAC, 0x44, 0x10})),
       MakeFourCC("mp4a"), 2, 44100, 0x40, 2},
      // MP3 has no AAC configuration: the entry's channels stand.
      {"Mp3", SoundEntry(2, 44100, Esds(0, 0x6B, {})), MakeFourCC("mp4a"), 2, 44100, 0x6B, 0},
      // No rate in the entry: the media timescale.
      {"NoRate", SoundEntry(1, 0, Esds(0, 0x40, {0x11, 0x90})), MakeFourCC("mp4a"), 2, 600, 0x40, 2},
      {"Version2LivePhoto", testsupport::MakeVersion2SoundEntry(44100.0, 1), MakeFourCC("lpcm"), 1, 44100, 0,
       0},
      {"Version2Stereo", testsupport::MakeVersion2SoundEntry(48000.0, 2), MakeFourCC("lpcm"), 2, 48000, 0, 0},
      {"Version2RateRounded", testsupport::MakeVersion2SoundEntry(22049.6, 2), MakeFourCC("lpcm"), 2, 22050,
       0, 0},
      // A rate no stream has: the media timescale, never the placeholder.
      {"Version2NotANumber", testsupport::MakeVersion2SoundEntry(std::nan(""), 1), MakeFourCC("lpcm"), 1, 600,
       0, 0},
      {"Version2Infinite", testsupport::MakeVersion2SoundEntry(HUGE_VAL, 1), MakeFourCC("lpcm"), 1, 600, 0,
       0},
      {"Version2Negative", testsupport::MakeVersion2SoundEntry(-44100.0, 1), MakeFourCC("lpcm"), 1, 600, 0,
       0},
  };
  for (const auto& c : cases) {
    MovieFile movie;
    const SoundStreamProperties sound = ReadSoundStream(TrackWithEntry(movie, c.entry, "soun"));
    ASSERT_TRUE(sound.found) << c.name;
    EXPECT_EQ(sound.codec, c.codec) << c.name;
    EXPECT_EQ(sound.channels, c.channels) << c.name;
    EXPECT_EQ(sound.sampleRate, c.rate) << c.name;
    EXPECT_EQ(sound.objectTypeIndication, c.objectType) << c.name;
    EXPECT_EQ(sound.audioObjectType, c.audioObjectType) << c.name;
  }
  // The settings the rewrite takes from a Live Photo: its real rate and channels.
  MovieFile movie;
  const SoundStreamProperties sound =
      ReadSoundStream(TrackWithEntry(movie, testsupport::MakeVersion2SoundEntry(44100.0, 1), "soun"));
  const AtomfixOptions settings =
      SettingsFromSource(DefaultOptions(), OptionsGiven{}, VideoStreamProperties{}, sound);
  EXPECT_EQ(settings.sampling, 44100u);
  EXPECT_EQ(settings.channels, 1u);
}

// The picture: 'tkhd' rounded (or the entry's where it says 0), the pixel
// shape, and what the profile atom names.
TEST(StreamPropertiesTest, VideoEntryAndItsProfile) {
  const Bytes avcC = MakeAtom("avcC", Bytes{1, 0x64, 0x00, 0x28, 0xFF});
  const Bytes pasp = AtomBuilder("pasp").U32(32).U32(27).Build();
  const Bytes mpeg4 = MakeAtom("esds", Esds(0, 0x20, {0, 0, 1, 0xB0, 0xF5, 0, 0, 1, 0xB5}));
  const Bytes noHeader = MakeAtom("esds", Esds(0, 0x20, {0, 0, 1, 0x20}));
  const struct {
    const char* name;
    Bytes entry;
    uint32_t tkhdWidth, tkhdHeight;
    uint32_t width, height, aspectH, aspectV;
    uint32_t codec, codecWord;
  } cases[] = {
      {"AvcAnamorphic", VideoEntry("avc1", 720, 480, {avcC, pasp}), 853u << 16 | 0x5555, 480u << 16, 853, 480,
       32, 27, MakeFourCC("avc1"), 0x01640028},
      {"TkhdZero", VideoEntry("avc1", 640, 360, {avcC}), 0, 0, 640, 360, 0, 0, MakeFourCC("avc1"),
       0x01640028},
      {"HalfPixelRoundsUp", VideoEntry("mp4v", 320, 240, {mpeg4}), 319u << 16 | 0x8000, 240u << 16, 320, 240,
       0, 0, MakeFourCC("mp4v"), 0x000001F5},
      {"NoVisualObjectSequence", VideoEntry("mp4v", 320, 240, {noHeader}), 320u << 16, 240u << 16, 320, 240,
       0, 0, MakeFourCC("mp4v"), 0x00000103},
      // H.264 without its configuration, or another codec: the defaults.
      {"AvcWithoutConfig", VideoEntry("avc1", 320, 240, {}), 0, 0, 320, 240, 0, 0, MakeFourCC("mp4v"),
       0x00000103},
      {"Hevc", VideoEntry("hvc1", 1920, 1080, {}), 0, 0, 1920, 1080, 0, 0, MakeFourCC("mp4v"), 0x00000103},
  };
  for (const auto& c : cases) {
    MovieFile movie;
    const VideoStreamProperties video =
        ReadVideoStream(TrackWithEntry(movie, c.entry, "vide", c.tkhdWidth, c.tkhdHeight));
    ASSERT_TRUE(video.found) << c.name;
    EXPECT_EQ(video.width, c.width) << c.name;
    EXPECT_EQ(video.height, c.height) << c.name;
    EXPECT_EQ(video.aspectHorizontal, c.aspectH) << c.name;
    EXPECT_EQ(video.aspectVertical, c.aspectV) << c.name;
    const VideoProfile profile = ProfileOf(DefaultOptions(), OptionsGiven(), video);
    EXPECT_EQ(profile.codec, c.codec) << c.name;
    EXPECT_EQ(profile.codecWord, c.codecWord) << c.name;
    EXPECT_EQ(profile.frameRate, 30u << 16) << c.name;  // 10 samples of 20 ticks at 600
  }
}

// A setting given always wins; one not given takes the source's where it
// has one, and keeps the default where it has none.
TEST(StreamPropertiesTest, SettingsFromTheSource) {
  VideoStreamProperties video;
  video.width = 640;
  video.height = 360;
  video.aspectHorizontal = 64;
  video.aspectVertical = 48;
  video.bitRates = {700, 900};
  video.frameRate = 25u << 16;
  SoundStreamProperties sound;
  sound.sampleRate = 48000;
  sound.channels = 1;
  sound.bitRates = {128, 140};
  const AtomfixOptions defaults = DefaultOptions();

  const AtomfixOptions fromSource = SettingsFromSource(defaults, OptionsGiven(), video, sound);
  EXPECT_EQ(fromSource.width, 640u);
  EXPECT_EQ(fromSource.height, 360u);
  EXPECT_EQ(fromSource.asphori, 4);  // reduced
  EXPECT_EQ(fromSource.aspvert, 3);
  EXPECT_EQ(fromSource.sampling, 48000u);
  EXPECT_EQ(fromSource.channels, 1u);
  EXPECT_EQ(fromSource.vkbit, 700u);
  EXPECT_EQ(fromSource.vmaxkbit, 900u);
  EXPECT_EQ(fromSource.akbit, 128u);
  EXPECT_EQ(fromSource.amaxkbit, 140u);
  EXPECT_EQ(fromSource.timescale, 90000u);
  EXPECT_EQ(ProfileOf(defaults, OptionsGiven(), video).frameRate, 25u << 16);

  const AtomfixOptions given = SettingsFromSource(defaults, OptionsGiven::All(), video, sound);
  EXPECT_EQ(given.width, 320u);
  EXPECT_EQ(given.sampling, 24000u);
  EXPECT_EQ(given.vkbit, 0u);
  EXPECT_EQ(given.asphori, 1);
  OptionsGiven onlyScale;
  onlyScale.frmscale = true;
  EXPECT_EQ(ProfileOf(defaults, onlyScale, video).frameRate, 1964115u);

  // A source that says nothing leaves the defaults.
  const AtomfixOptions nothing = SettingsFromSource(defaults, OptionsGiven(), {}, {});
  EXPECT_EQ(nothing.width, 320u);
  EXPECT_EQ(nothing.height, 240u);
  EXPECT_EQ(nothing.sampling, 24000u);
  EXPECT_EQ(nothing.channels, 2u);
  EXPECT_EQ(nothing.asphori, 1);
  EXPECT_EQ(ProfileOf(defaults, OptionsGiven(), {}).frameRate, 1964115u);
  // A shape the 16-bit fields cannot hold stays square.
  video.aspectHorizontal = 70001;
  video.aspectVertical = 3;
  EXPECT_EQ(SettingsFromSource(defaults, OptionsGiven(), video, sound).asphori, 1);
}

}  // namespace
}  // namespace atomfixtest
