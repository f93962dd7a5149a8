#include "framecapture/SourceFormats.h"

#include <cerrno>
#include <string>

#include "framecapture/SourceLimits.h"

extern "C" {
#include <libavutil/avstring.h>
}

namespace framecapture {

namespace {

// FFmpeg's own defaults, stated so that no build or setting changes them:
// 5 MB and 5 s of packets for the stream parameters, 1 MiB for the choice
// of the container.
constexpr char kProbeBytes[] = "5000000";
constexpr char kAnalyzeMicroseconds[] = "5000000";
constexpr unsigned kFormatProbeBytes = 1 << 20;

}  // namespace

const char* SourceDemuxers() {
  // One name of each demuxer is enough: FFmpeg matches any of the names a
  // demuxer goes by ("mov" is also mp4, 3gp; "matroska" also webm). The
  // picture demuxers are those that read one stream of bytes; "image2",
  // which reads numbered files by a pattern in the name, is not among them.
  // FFmpeg takes FLV files recorded from an RTMP server for "live_flv".
  return "mov,matroska,avi,mpegts,mpeg,flv,live_flv,asf,ogg,h264,hevc,"
         "jpeg_pipe,png_pipe,bmp_pipe,gif,webp_pipe,tiff_pipe";
}

AVDictionary* SourceOpenSettings() {
  AVDictionary* settings = nullptr;
  const bool set =
      av_dict_set(&settings, "format_whitelist", SourceDemuxers(), 0) >= 0 &&
      av_dict_set(&settings, "probesize", kProbeBytes, 0) >= 0 &&
      av_dict_set(&settings, "analyzeduration", kAnalyzeMicroseconds, 0) >= 0 &&
      av_dict_set(&settings, "formatprobesize", std::to_string(kFormatProbeBytes).c_str(), 0) >= 0 &&
      av_dict_set(&settings, "max_streams", std::to_string(kMaxStreams).c_str(), 0) >= 0 &&
      // QuickTime's references to media in other files stay
      // unread (FFmpeg's default, stated here too).
      av_dict_set(&settings, "enable_drefs", "0", 0) >= 0;
  if (!set) av_dict_free(&settings);
  return settings;
}

namespace {

bool IsAllowed(const AVInputFormat* format) {
  return format != nullptr && av_match_list(format->name, SourceDemuxers(), ',') > 0;
}

const AVInputFormat* Probe(AVIOContext* io, const char* name) {
  const AVInputFormat* format = nullptr;
  if (av_probe_input_buffer2(io, &format, name, nullptr, 0, kFormatProbeBytes) < 0) return nullptr;
  return format;
}

}  // namespace

const AVInputFormat* ProbeSourceFormat(AVIOContext* io, const char* path) {
  const AVInputFormat* named = Probe(io, path);
  if (IsAllowed(named)) return named;
  if (av_filename_number_test(path)) return nullptr;
  const AVInputFormat* unnamed = Probe(io, "");
  return IsAllowed(unnamed) ? unnamed : nullptr;
}

int RefuseFurtherOpens(AVFormatContext* /*format*/, AVIOContext** /*io*/, const char* /*url*/, int /*flags*/,
                       AVDictionary** /*options*/) {
  return AVERROR(EPERM);
}

}  // namespace framecapture
