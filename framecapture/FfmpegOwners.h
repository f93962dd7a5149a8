// Owners for FFmpeg's handles: each frees its object exactly once, with the
// library's own release call.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace framecapture {

struct FormatContextRelease {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextRelease {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameRelease {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketRelease {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerRelease {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatContextOwner = std::unique_ptr<AVFormatContext, FormatContextRelease>;
using CodecContextOwner = std::unique_ptr<AVCodecContext, CodecContextRelease>;
using FrameOwner = std::unique_ptr<AVFrame, FrameRelease>;
using PacketOwner = std::unique_ptr<AVPacket, PacketRelease>;
using ScalerOwner = std::unique_ptr<SwsContext, ScalerRelease>;

}  // namespace framecapture
