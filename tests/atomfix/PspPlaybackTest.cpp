/*
 * Checks the text PspPlaybackReport returns for given video and sound properties. Avc and Aac
 * build streams from the few values the limits depend on, and a table pairs them with the full
 * list of expected lines, so wording, order and number of lines count. Findings come first and the
 * summary last; the summary follows the strictest finding, from every system software through 3.30
 * and 5.00 to re-encoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atomfix/verdict/PspPlayback.h"
#include "common/FourCC.h"

namespace {

using Lines = std::vector<std::string>;

// The array follows the 'avcC' record: byte 0 is the version, byte 1 the profile, byte 3 the level
// times ten, so 30 means 3.0 and 31 means 3.1. The frame rate is 16.16 fixed point.
VideoStreamProperties Avc(uint8_t profile, uint8_t level, uint32_t width, uint32_t height,
                          uint32_t frameRate) {
  VideoStreamProperties video;
  video.found = true;
  video.codec = MakeFourCC("avc1");
  video.hasAvcConfig = true;
  video.avcConfig[0] = 1;
  video.avcConfig[1] = profile;
  video.avcConfig[3] = level;
  video.codedWidth = width;
  video.codedHeight = height;
  video.frameRate = frameRate;
  return video;
}

// 0x40 stands for MPEG-4 audio and object type 2 for AAC-LC. Both are needed: the
// HighEfficiencyAac case changes just the second to 5 and must be re-encoded.
SoundStreamProperties Aac(uint32_t channels, uint32_t rate) {
  SoundStreamProperties sound;
  sound.found = true;
  sound.codec = MakeFourCC("mp4a");
  sound.objectTypeIndication = 0x40;
  sound.audioObjectType = 2;
  sound.channels = channels;
  sound.sampleRate = rate;
  return sound;
}

constexpr uint32_t kNtsc = 1964115;  // 29.97 in 16.16
// 1571276 / 65536 is about 23.9758, a little under 24000/1001, yet the FilmRate case expects no
// drift line. The check for known rates can't be an exact comparison with that fraction.
constexpr uint32_t kFilm = 1571276;  // 23.976

const std::string kEvery = "PSP playback: the streams play on every system software";
const std::string kFrom330 = "PSP playback: the streams play on system software 3.30 and later";
const std::string kFrom500 = "PSP playback: the streams play on system software 5.00 and later";
const std::string kReencode = "PSP playback: the streams must be re-encoded to play";

TEST(PspPlaybackTest, EachLimitAndTheOldestSystemSoftware) {
  VideoStreamProperties busy = Avc(66, 30, 320, 240, kNtsc);
  // One above the limit of 768, and the summary still has to be the best one.
  busy.bitRates.averageKbit = 769;
  VideoStreamProperties noConfig = Avc(66, 30, 320, 240, kNtsc);
  noConfig.hasAvcConfig = false;
  VideoStreamProperties mpeg4 = Avc(0, 0, 320, 240, 15u << 16);
  mpeg4.codec = MakeFourCC("mp4v");
  mpeg4.hasAvcConfig = false;
  SoundStreamProperties he = Aac(2, 48000);
  he.audioObjectType = 5;
  // Some rows sit right at a limit. 30 << 16 merely needs 3.30, while one unit more must be
  // re-encoded although the text rounds to 30 fps as well. 480x272 has 130560 pixels, above 76800,
  // and needs 3.30. Level31 collects two findings: the size alone would allow 5.00, but the level
  // decides the summary.
  const struct {
    const char* name;
    VideoStreamProperties video;
    SoundStreamProperties sound;
    Lines lines;
  } cases[] = {
      {"Baseline", Avc(66, 30, 320, 240, kNtsc), Aac(2, 24000), {kEvery}},
      {"FilmRate", Avc(77, 21, 320, 240, kFilm), Aac(1, 48000), {kEvery}},
      {"Mpeg4At15", mpeg4, Aac(2, 48000), {kEvery}},
      // Fewer pixels than 320x240, but wider than 480: 5.00.
      {"WideStrip",
       Avc(66, 30, 640, 112, kNtsc),
       Aac(2, 48000),
       {"PSP playback: picture 640x112 is larger than 480x272: 5.00 or later", kFrom500}},
      {"Main480x272",
       Avc(77, 30, 480, 272, kNtsc),
       Aac(2, 48000),
       {"PSP playback: picture 480x272 is larger than 76800 pixels (320x240): 3.30 or later", kFrom330}},
      {"Rate25",
       Avc(66, 30, 320, 240, 25u << 16),
       Aac(2, 48000),
       {"PSP playback: 25 fps may drift before 3.30 (15, 23.976 and 29.97 fps do not)", kFrom330}},
      {"Rate30Exactly",
       Avc(66, 30, 320, 240, 30u << 16),
       Aac(2, 48000),
       {"PSP playback: 30 fps may drift before 3.30 (15, 23.976 and 29.97 fps do not)", kFrom330}},
      {"JustOver30",
       Avc(66, 30, 320, 240, (30u << 16) + 1),
       Aac(2, 48000),
       {"PSP playback: 30 fps is above 30 fps: re-encode", kReencode}},
      {"Level31",
       Avc(77, 31, 720, 480, kNtsc),
       Aac(2, 48000),
       {"PSP playback: H.264 level 3.1 is above 3.0",
        "PSP playback: picture 720x480 is larger than 480x272: 5.00 or later", kReencode}},
      {"High",
       Avc(100, 30, 320, 240, kNtsc),
       Aac(2, 48000),
       {"PSP playback: H.264 High profile (100) is not played; Baseline (66) and Main (77) are", kReencode}},
      {"NoAvcConfig",
       noConfig,
       Aac(2, 48000),
       {"PSP playback: H.264 video without its configuration ('avcC')", kReencode}},
      // A warning changes nothing in the summary.
      {"BitRateWarning",
       busy,
       Aac(2, 44100),
       {"PSP playback: video bit rate 769 kbit/s is above the 768 kbit/s the maker gives (a warning)",
        "PSP playback: sound at 44100 Hz plays on some models only; 24000 and 48000 Hz play on all", kEvery}},
      {"HighEfficiencyAac",
       Avc(66, 30, 320, 240, kNtsc),
       he,
       {"PSP playback: sound codec 'mp4a' (object type 0x40, audio object type 5) is not AAC-LC: re-encode",
        kReencode}},
      {"Surround32k",
       Avc(66, 30, 320, 240, kNtsc),
       Aac(6, 32000),
       {"PSP playback: 6 sound channels, at most 2 play: re-encode",
        "PSP playback: sound at 32000 Hz is not 24000 or 48000 Hz: re-encode", kReencode}},
  };
  for (const auto& c : cases) EXPECT_EQ(PspPlaybackReport(&c.video, &c.sound), c.lines) << c.name;
}

// A null stream adds no finding, so the other one decides alone, and two nulls give no lines, not
// even a summary. A video that is present but lacks the found flag set by Avc is different: it
// means re-encoding.
TEST(PspPlaybackTest, MissingStreams) {
  const SoundStreamProperties sound = Aac(2, 48000);
  EXPECT_EQ(PspPlaybackReport(nullptr, &sound), Lines{kEvery});
  EXPECT_TRUE(PspPlaybackReport(nullptr, nullptr).empty());
  const VideoStreamProperties unreadable;  // no sample entry that reads
  EXPECT_EQ(PspPlaybackReport(&unreadable, nullptr),
            (Lines{"PSP playback: the video track has no sample description that reads", kReencode}));
}

}  // namespace
