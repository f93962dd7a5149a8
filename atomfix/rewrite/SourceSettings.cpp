#include "atomfix/rewrite/SourceSettings.h"

#include <numeric>

#include "common/FourCC.h"

namespace {

constexpr uint32_t kAvc = MakeFourCC("avc1");
constexpr uint32_t kMpeg4Visual = MakeFourCC("mp4v");
// Simple Profile level 3, which the profile atom names when the stream's
// header does not say.
constexpr uint8_t kDefaultVisualProfileLevel = 0x03;

// Takes the source's value where the option was not given and the source
// has one.
template <typename Field>
void FromSource(Field& option, bool given, uint64_t source) {
  if (!given && source != 0 && source <= static_cast<Field>(~Field{0})) option = static_cast<Field>(source);
}

bool IsAvc(uint32_t codec) {
  return codec == kAvc || codec == MakeFourCC("avc3") || codec == MakeFourCC("avc2") ||
         codec == MakeFourCC("avc4");
}

}  // namespace

AtomfixOptions SettingsFromSource(const AtomfixOptions& options, const OptionsGiven& given,
                                  const VideoStreamProperties& video, const SoundStreamProperties& sound) {
  AtomfixOptions settings = options;
  FromSource(settings.width, given.width, video.width);
  FromSource(settings.height, given.height, video.height);
  // The pixel's shape, reduced; each part not given is the source's.
  uint64_t horizontal = video.aspectHorizontal;
  uint64_t vertical = video.aspectVertical;
  if (horizontal != 0 && vertical != 0) {
    const uint64_t divisor = std::gcd(horizontal, vertical);
    horizontal /= divisor;
    vertical /= divisor;
    // A shape the 16-bit fields cannot hold stays square.
    if (horizontal > UINT16_MAX || vertical > UINT16_MAX) horizontal = vertical = 0;
  }
  FromSource(settings.asphori, given.asphori, horizontal);
  FromSource(settings.aspvert, given.aspvert, vertical);
  FromSource(settings.sampling, given.sampling, sound.sampleRate);
  FromSource(settings.channels, given.channels, sound.channels);
  FromSource(settings.vkbit, given.vkbit, video.bitRates.averageKbit);
  FromSource(settings.vmaxkbit, given.vmaxkbit, video.bitRates.maximumKbit);
  FromSource(settings.akbit, given.akbit, sound.bitRates.averageKbit);
  FromSource(settings.amaxkbit, given.amaxkbit, sound.bitRates.maximumKbit);
  return settings;
}

VideoProfile ProfileOf(const AtomfixOptions& options, const OptionsGiven& given,
                       const VideoStreamProperties& video) {
  VideoProfile profile;
  if (IsAvc(video.codec) && video.hasAvcConfig) {
    profile.codec = kAvc;
    const uint8_t* c = video.avcConfig;
    profile.codecWord = uint32_t{c[0]} << 24 | uint32_t{c[1]} << 16 | uint32_t{c[2]} << 8 | c[3];
  } else {
    profile.codec = kMpeg4Visual;
    const uint8_t level =
        video.visualProfileLevel != 0 ? video.visualProfileLevel : kDefaultVisualProfileLevel;
    profile.codecWord = 0x00000100 | level;
  }
  if (given.FrameRate()) {
    profile.frameRate = FixedPointFrameRate(options.frmrate, options.frmscale);
  } else {
    profile.frameRate =
        video.frameRate != 0 ? video.frameRate : FixedPointFrameRate(kDefaultFrameRate, kDefaultFrameScale);
  }
  return profile;
}

uint32_t FixedPointFrameRate(uint32_t frmrate, uint32_t frmscale) {
  if (frmscale == 0) return 0;
  return static_cast<uint32_t>((uint64_t{frmrate} << 16) / frmscale);
}
