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

// The reader under a source's context (SourceIo.h: over a file or a
// client's stream): its buffer, its context and what it reads.
struct SourceIoRelease {
  void operator()(AVIOContext* io) const;
};
// A context that reads through the component's own reader (every source
// does) releases that reader too, after the context that reads it.
struct FormatContextRelease {
  void operator()(AVFormatContext* context) const {
    AVIOContext* own = (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    avformat_close_input(&context);
    if (own != nullptr) SourceIoRelease()(own);
  }
};
struct CodecContextRelease {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameRelease {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
// Also drops the packet's reference to its data, so no separate unref is needed before the owner
// goes.
struct PacketRelease {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// Unlike the other release calls, this one takes the pointer itself, not its address.
struct ScalerRelease {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using SourceIoOwner = std::unique_ptr<AVIOContext, SourceIoRelease>;
using FormatContextOwner = std::unique_ptr<AVFormatContext, FormatContextRelease>;
using CodecContextOwner = std::unique_ptr<AVCodecContext, CodecContextRelease>;
using FrameOwner = std::unique_ptr<AVFrame, FrameRelease>;
using PacketOwner = std::unique_ptr<AVPacket, PacketRelease>;
using ScalerOwner = std::unique_ptr<SwsContext, ScalerRelease>;

}  // namespace framecapture
