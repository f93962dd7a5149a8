/*
 * Holds the properties of a video and a sound stream against fixed limits and builds a text line
 * for each limit missed. The judges share one Report: a missed limit can raise the oldest system
 * software that plays the streams, while a warning only adds its line. Judging goes on after a
 * miss, so one run can name several problems; a stream without a readable description gets just
 * that one line. The public functions give different views of the same judgement: an enum value, a
 * version number, or the lines closed by a summary.
 */
#include "atomfix/verdict/PspPlayback.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "atomfix/tables/TrackTables.h"
#include "atomfix/tree/AtomLabel.h"
#include "common/FourCC.h"

namespace {

using SystemSoftware = PspSystemSoftware;

constexpr const char kPrefix[] = "PSP playback: ";
constexpr uint8_t kBaselineProfile = 66;
constexpr uint8_t kMainProfile = 77;
constexpr uint8_t kHighestLevel = 30;  // 3.0
constexpr uint64_t kSmallestPicturePixels = 320 * 240;
constexpr uint32_t kMostFramesPerSecond = 30;
constexpr uint32_t kMakersVideoKbit = 768;
constexpr uint8_t kMpeg4Audio = 0x40;
constexpr uint8_t kAacLowComplexity = 2;

struct Report {
  SystemSoftware oldest = SystemSoftware::kAny;
  std::vector<std::string> lines;

  // A property that needs at least the given system software (kNone: none plays it).
  void Needs(SystemSoftware version, const std::string& line) {
    // Relies on the enumerators being ordered oldest first. The value only rises: k500 followed by
    // k330 stays k500, and kNone outranks both.
    oldest = std::max(oldest, version);
    lines.push_back(kPrefix + line);
  }
  void Warn(const std::string& line) { lines.push_back(kPrefix + line); }
};

// A 16.16 frame rate in frames per second, three decimals, trailing zeros dropped.
std::string FramesPerSecond(uint32_t frameRate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", frameRate / 65536.0);
  std::string rate = text;
  while (rate.back() == '0') rate.pop_back();
  // The point stops the loop above, so zeros before it survive: "30.000" becomes "30." and then
  // "30", while "29.970" becomes "29.97".
  if (rate.back() == '.') rate.pop_back();
  return rate;
}

// The rates that play at the right speed on every system software: 15,
// 24000/1001 and 30000/1001, within half a thousandth of a frame.
bool IsSteadyEverywhere(uint32_t frameRate) {
  constexpr uint32_t kTolerance = 33;  // 0.0005 fps in 16.16
  for (const uint64_t rate :
       {uint64_t{15} << 16, (uint64_t{24000} << 16) / 1001, (uint64_t{30000} << 16) / 1001}) {
    // The smaller is taken from the larger because unsigned subtraction would wrap. Exactly 24 fps
    // is 1572864, which is 1572 away from 24000/1001 (1571292) and so not steady; exactly 30 fps
    // misses 30000/1001 by 1965.
    const uint64_t difference = frameRate > rate ? frameRate - rate : rate - frameRate;
    if (difference <= kTolerance) return true;
  }
  return false;
}

std::string Codec(uint32_t codec) { return "'" + FourCCText(codec) + "'"; }

void JudgeAvc(const VideoStreamProperties& video, Report& report) {
  // Without the configuration there is no profile or level to judge, so this returns early;
  // JudgeVideo still goes on to the picture and the frame rate.
  if (!video.hasAvcConfig)
    return report.Needs(SystemSoftware::kNone, "H.264 video without its configuration ('avcC')");
  // In an 'avcC' record byte 1 is the profile and byte 3 the level, stored as ten times its
  // number: 31 is level 3.1.
  const uint8_t profile = video.avcConfig[1];
  const uint8_t level = video.avcConfig[3];
  if (profile != kBaselineProfile && profile != kMainProfile) {
    const char* name = profile == 100   ? "High "
                       : profile == 110 ? "High 10 "
                       : profile == 122 ? "High 4:2:2 "
                                        : "";
    // A profile without a name here is reported by its number alone, as in "H.264 profile (88)".
    report.Needs(SystemSoftware::kNone, std::string("H.264 ") + name + "profile (" + std::to_string(profile) +
                                            ") is not played; Baseline (66) and Main (77) are");
  }
  if (level > kHighestLevel) {
    report.Needs(SystemSoftware::kNone, "H.264 level " + std::to_string(level / 10) + "." +
                                            std::to_string(level % 10) + " is above 3.0");
  }
}

void JudgeVideo(const VideoStreamProperties& video, Report& report) {
  const bool avc = video.codec == MakeFourCC("avc1") || video.codec == MakeFourCC("avc3");
  if (!video.found) {
    report.Needs(SystemSoftware::kNone, "the video track has no sample description that reads");
    return;
  }
  if (avc) {
    JudgeAvc(video, report);
  } else if (video.codec != MakeFourCC("mp4v")) {
    report.Needs(SystemSoftware::kNone, "video codec " + Codec(video.codec) +
                                            " is not H.264 ('avc1') or MPEG-4 Part 2 ('mp4v'): re-encode");
  }
  // The decoder's limits are on the picture as coded, whatever shape its
  // pixels are shown in.
  const uint32_t width = video.codedWidth;
  const uint32_t height = video.codedHeight;
  const std::string picture = std::to_string(width) + "x" + std::to_string(height);
  // Widened before multiplying, since a 32-bit product of large damaged sizes could wrap to a
  // small one: 65536 x 65536 would give 0.
  const uint64_t pixels = uint64_t{width} * height;
  // Width and height are limited separately, so orientation counts: 272x480 has the pixels of
  // 480x272 but is too high for it and falls to the 5.00 branch. The pixel count matters only
  // inside 480x272: 480x160 is exactly 76800 and plays everywhere, 480x272 is 130560 and needs
  // 3.30.
  const bool fits480x272 = width <= 480 && height <= 272;
  if (fits480x272 && pixels <= kSmallestPicturePixels) {
    // Plays everywhere.
  } else if (fits480x272) {
    report.Needs(SystemSoftware::k330,
                 "picture " + picture + " is larger than 76800 pixels (320x240): 3.30 or later");
  } else if (width <= 720 && height <= 480) {
    report.Needs(SystemSoftware::k500, "picture " + picture + " is larger than 480x272: 5.00 or later");
  } else {
    report.Needs(SystemSoftware::kNone, "picture " + picture + " is larger than 720x480: re-encode");
  }
  // Both sides are 16.16, so the limit is 30 * 65536 = 1966080. Exactly 30 fps passes here but is
  // not a steady rate, so it asks for 3.30 below.
  if (video.frameRate > kMostFramesPerSecond << 16) {
    report.Needs(SystemSoftware::kNone, FramesPerSecond(video.frameRate) + " fps is above 30 fps: re-encode");
  } else if (video.frameRate != 0 && !IsSteadyEverywhere(video.frameRate)) {
    // A rate of 0 matches neither branch and is not judged.
    report.Needs(SystemSoftware::k330, FramesPerSecond(video.frameRate) +
                                           " fps may drift before 3.30 (15, 23.976 and 29.97 fps do not)");
  }
  if (video.bitRates.averageKbit > kMakersVideoKbit) {
    report.Warn("video bit rate " + std::to_string(video.bitRates.averageKbit) +
                " kbit/s is above the 768 kbit/s the maker gives (a warning)");
  }
}

void JudgeSound(const SoundStreamProperties& sound, Report& report) {
  if (!sound.found) {
    report.Needs(SystemSoftware::kNone, "the sound track has no sample description that reads");
    return;
  }
  if (sound.codec != MakeFourCC("mp4a") || sound.objectTypeIndication != kMpeg4Audio ||
      sound.audioObjectType != kAacLowComplexity) {
    std::string what = "sound codec " + Codec(sound.codec);
    // Only for 'mp4a' does the codec name leave open what was wrong, so the two type numbers are
    // added; any other codec is named by its code alone.
    if (sound.codec == MakeFourCC("mp4a")) {
      char detail[64];
      std::snprintf(detail, sizeof detail, " (object type 0x%02X, audio object type %u)",
                    sound.objectTypeIndication, sound.audioObjectType);
      what += detail;
    }
    report.Needs(SystemSoftware::kNone, what + " is not AAC-LC: re-encode");
  }
  if (sound.channels > 2) {
    report.Needs(SystemSoftware::kNone,
                 std::to_string(sound.channels) + " sound channels, at most 2 play: re-encode");
  }
  // Tested before the other rates, or 44100 would be refused by the next branch; as a warning it
  // leaves the oldest version unchanged.
  if (sound.sampleRate == 44100) {
    report.Warn("sound at 44100 Hz plays on some models only; 24000 and 48000 Hz play on all");
  } else if (sound.sampleRate != 24000 && sound.sampleRate != 48000) {
    report.Needs(SystemSoftware::kNone,
                 "sound at " + std::to_string(sound.sampleRate) + " Hz is not 24000 or 48000 Hz: re-encode");
  }
}

// Both streams feed one report, so the stricter one decides the version, and the video lines come
// before the sound lines.
Report JudgePlayback(const VideoStreamProperties* video, const SoundStreamProperties* sound) {
  Report report;
  if (video != nullptr) JudgeVideo(*video, report);
  if (sound != nullptr) JudgeSound(*sound, report);
  return report;
}

}  // namespace

PspSystemSoftware OldestPspSoftware(const VideoStreamProperties* video, const SoundStreamProperties* sound) {
  return JudgePlayback(video, sound).oldest;
}

int OldestPlayingSystemSoftware(const VideoStreamProperties* video, const SoundStreamProperties* sound) {
  // Indexed by the enumerator's value: a new enumerator needs its entry at the same place here and
  // in kSummaries.
  static constexpr int kVersions[] = {0, 330, 500, -1};  // by PspSystemSoftware
  return kVersions[static_cast<int>(OldestPspSoftware(video, sound))];
}

std::vector<std::string> PspPlaybackReport(const VideoStreamProperties* video,
                                           const SoundStreamProperties* sound) {
  // With nothing judged the report would stay at kAny, and the summary would claim that the
  // streams play everywhere.
  if (video == nullptr && sound == nullptr) return {};
  Report report = JudgePlayback(video, sound);
  // By SystemSoftware, oldest first.
  static constexpr const char* kSummaries[] = {
      "the streams play on every system software", "the streams play on system software 3.30 and later",
      "the streams play on system software 5.00 and later", "the streams must be re-encoded to play"};
  report.lines.push_back(kPrefix + std::string(kSummaries[static_cast<int>(report.oldest)]));
  return report.lines;
}

std::vector<std::string> TrackPlaybackReport(Atom* videoTrak, Atom* soundTrak) {
  std::optional<VideoStreamProperties> video;
  std::optional<SoundStreamProperties> sound;
  if (videoTrak != nullptr) video = ReadVideoStream(OpenTrackTables(videoTrak));
  if (soundTrak != nullptr) sound = ReadSoundStream(OpenTrackTables(soundTrak));
  // The pointers refer to the local optionals, which live until the report has been built. A track
  // that is not there leaves its optional empty and is passed as null.
  return PspPlaybackReport(video ? &*video : nullptr, sound ? &*sound : nullptr);
}
