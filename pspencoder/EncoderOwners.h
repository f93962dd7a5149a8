// Owners for the FFmpeg handles the encoding adds to the frame capture's
// (framecapture/FfmpegOwners.h): each freed once, by the library's call.
#pragma once

#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

namespace pspencoder {

struct FilterGraphRelease {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
// An output opened by name: its file closed (avio_closep), then the context freed.
struct OutputContextRelease {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

using FilterGraphOwner = std::unique_ptr<AVFilterGraph, FilterGraphRelease>;
using OutputContextOwner = std::unique_ptr<AVFormatContext, OutputContextRelease>;

}  // namespace pspencoder
