/*
 * Sets up the two lanes of an encode, picture and sound, up to the point where frames can flow.
 * Each lane is built in the order of its data: the decoder first, because its size or sample
 * format describes the filters' input, then the filter graph, then the encoder with its output
 * stream. The filters' last steps and the encoder's settings name the same format, size and rate,
 * so a change to one needs the same change in the other. Nothing is decoded or written here; the
 * caller moves the packets and must have set lane.source beforehand.
 */
#include "pspencoder/EncodeLane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framecapture/DisplayOrientation.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/WideColour.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace pspencoder {

namespace {

// The filter chain and the fate text in OpenSoundLane spell this rate out again, so all of them
// change together.
constexpr int kSoundRate = 48000;
constexpr int64_t kSoundBitRate = 128000;
// An AAC-LC frame holds 1024 samples, and the encoder wants them in frames of that size.
constexpr int kAacFrameSamples = 1024;
// x264's preset: the speed the bench compares with FFmpeg's own command.
constexpr char kVideoPreset[] = "fast";
constexpr int kMostReferenceFrames = 2;
// The fate text in OpenVideoLane repeats the level as words.
constexpr int kLevel = 30;  // 3.0

// Three decimals less the trailing zeros: 30000/1001 gives "29.970", then "29.97". 30/1 gives
// "30.000", then "30.", then "30"; the point stops the loop before it can eat the zero of the 30
// itself.
std::string Rate(FrameRate rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rate.num) / rate.den);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

std::string CodecName(const AVCodecParameters* parameters) {
  std::string name = avcodec_get_name(parameters->codec_id);
  const char* profile = avcodec_profile_name(parameters->codec_id, parameters->profile);
  if (profile != nullptr) name += std::string(" ") + profile;
  return name;
}

// *decoder is set only once the decoder is open, so a failure leaves the lane without one. Some
// failures leave *failure empty, and the caller then puts in a general text.
[[nodiscard]] HRESULT OpenDecoder(const AVStream* stream, CodecContextOwner* decoder, std::string* failure) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) {
    *failure = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
    return kFrameCaptureNoDecoder;
  }
  CodecContextOwner context(avcodec_alloc_context3(codec));
  if (!context) return E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return kFrameCaptureNoDecoder;
  // The decoder gets the unit of the packet times, which the packets do not carry reliably
  // themselves.
  context->pkt_timebase = stream->time_base;
  // Frame and slice threads: the decode runs beside the encode's threads.
  context->thread_count = 0;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) {
    *failure = std::string("the ") + avcodec_get_name(stream->codecpar->codec_id) + " decoder does not open";
    return kFrameCaptureNoDecoder;
  }
  *decoder = std::move(context);
  return S_OK;
}

// The picture's size as seen, in square pixels and after turning. Fractions are kept, so rounding
// happens once, in VideoFilters.
struct ShownShape {
  double width;
  double height;
};

// Stored 720x576 with 16:15 pixels is shown as 768x576. Turned by a quarter it becomes 540x720,
// because the pixel's shape turns along with the picture and the aspect divides instead of
// multiplying.
ShownShape ShapeOf(const AVStream* stream, const AVCodecContext* decoder) {
  AVRational aspect =
      stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : decoder->sample_aspect_ratio;
  // An aspect that is not stated (0/1) is taken as square pixels.
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
  const framecapture::DisplayOrientation turn = framecapture::OrientationOf(stream, nullptr);
  if (turn.transposed) return {decoder->height / av_q2d(aspect), static_cast<double>(decoder->width)};
  return {decoder->width * av_q2d(aspect), static_cast<double>(decoder->height)};
}

// The box whose shape is nearer the shown picture's.
void ChooseBox(const PspEncodeSettings& settings, ShownShape shape, int* width, int* height) {
  *width = static_cast<int>(settings.boxWidth);
  *height = static_cast<int>(settings.boxHeight);
  // Without a wide box there is nothing to choose.
  if (settings.wideBoxWidth == 0 || settings.wideBoxHeight == 0) return;
  // Logarithms compare shapes by ratio, so twice as wide and half as wide are equally far off. A
  // 1.6 picture is 0.18 from a 4:3 box and 0.11 from a 16:9 one, and so takes the wide box. A tie
  // keeps the first box.
  const double shown = std::log(shape.width / shape.height);
  const double box = std::log(static_cast<double>(settings.boxWidth) / settings.boxHeight);
  const double wide = std::log(static_cast<double>(settings.wideBoxWidth) / settings.wideBoxHeight);
  if (std::fabs(shown - wide) < std::fabs(shown - box)) {
    *width = static_cast<int>(settings.wideBoxWidth);
    *height = static_cast<int>(settings.wideBoxHeight);
  }
}

// HDR (PQ, HLG) and BT.2020 pictures brought to BT.709 SDR the way the
// thumbnails are (framecapture/WideColour.h): to linear light with 1.0 at
// 100 cd/m2, BT.2020 primaries to BT.709, highlights compressed by Hable's
// curve without desaturation up to 1000 cd/m2, then BT.709's transfer. Run on
// the picture already scaled down, where it costs little.
std::string WideColourFilters(const AVCodecParameters* parameters) {
  // An empty result adds no filter; any other ends with a comma, as VideoFilters joins the pieces
  // without adding one.
  if (!framecapture::NeedsWideColourConversion(parameters->color_trc, parameters->color_primaries)) return "";
  const bool highDynamicRange =
      parameters->color_trc == AVCOL_TRC_SMPTE2084 || parameters->color_trc == AVCOL_TRC_ARIB_STD_B67;
  std::string chain = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,";
  // The peak counts in units of the 100 cd/m2 that is 1.0, so 10 means 1000. BT.2020 pictures that
  // are not HDR skip this step and have only their primaries and transfer changed.
  if (highDynamicRange) chain += "tonemap=hable:desat=0:peak=10,";
  return chain + "zscale=t=bt709:m=bt709:r=tv,";
}

// The filter chain from the decoded picture to the encoded one.
std::string VideoFilters(const AVStream* stream, ShownShape shape, int boxWidth, int boxHeight,
                         FrameRate rate) {
  // Each piece but the last ends with a comma, so optional ones can drop out. Their order matters:
  // fields are alternate rows of the stored picture, so they must be woven before a transpose or a
  // scale mixes the rows.
  const framecapture::DisplayOrientation turn = framecapture::OrientationOf(stream, nullptr);
  std::string chain;
  // A camera's interlaced fields woven into whole pictures first, one for
  // each frame (the handheld shows progressive pictures only).
  const AVFieldOrder fields = stream->codecpar->field_order;
  if (fields != AV_FIELD_UNKNOWN && fields != AV_FIELD_PROGRESSIVE) chain += "yadif=mode=send_frame,";
  // Displayed (x, y) shows stored (y, x) when transposed, then mirrored in
  // the stored picture's columns and rows; after a transpose those are the
  // picture's rows and columns.
  if (turn.transposed) chain += "transpose=cclock_flip,";
  // With transposed and mirrorRows set, the shown top left pixel is the first one of the last
  // stored row. The transpose puts it at the right end of the top row, and hflip brings it to the
  // left.
  const bool flipAcross = turn.transposed ? turn.mirrorRows : turn.mirrorColumns;
  const bool flipDown = turn.transposed ? turn.mirrorColumns : turn.mirrorRows;
  if (flipAcross) chain += "hflip,";
  if (flipDown) chain += "vflip,";
  const double shownWidth = shape.width;
  const double shownHeight = shape.height;
  // The shown shape kept: the largest picture of that shape inside the box,
  // even-sized for 4:2:0, the rest black bars.
  const double scale = std::min(boxWidth / shownWidth, boxHeight / shownHeight);
  // Halving, rounding and doubling gives the nearest even number. For 1920x1080 in a 480x272 box
  // the scale is 0.25, so the width is 480 and the height 270. The clamp keeps a very narrow
  // picture at 2 or more and none larger than the box, whose own sides must be even for the result
  // to stay so.
  const int width = std::clamp(static_cast<int>(shownWidth * scale / 2 + 0.5) * 2, 2, boxWidth);
  const int height = std::clamp(static_cast<int>(shownHeight * scale / 2 + 0.5) * 2, 2, boxHeight);
  char text[256];
  std::snprintf(text, sizeof text, "scale=%d:%d:flags=bicubic,", width, height);
  chain += text;
  chain += WideColourFilters(stream->codecpar);
  // Bar offsets are rounded down to even numbers because 4:2:0 chroma has one sample for two
  // pixels each way. A height of 270 in 272 gives 2 / 2 = 1, then 0, so both spare rows end up
  // below. setsar=1 is right because the scale has already worked the pixel aspect into the size.
  std::snprintf(text, sizeof text, "setsar=1,pad=%d:%d:%d:%d:black,fps=%d/%d,format=yuv420p", boxWidth,
                boxHeight, (boxWidth - width) / 2 / 2 * 2, (boxHeight - height) / 2 / 2 * 2, rate.num,
                rate.den);
  return chain + text;
}

// Builds source, chain and sink into lane.graph. The graph owns filterIn and filterOut, which are
// valid only as long as it lives.
[[nodiscard]] HRESULT BuildGraph(EncodeLane& lane, const char* sourceName, const char* sinkName,
                                 const std::string& sourceArguments, const std::string& chain,
                                 std::string* failure) {
  lane.graph.reset(avfilter_graph_alloc());
  if (!lane.graph) return E_OUTOFMEMORY;
  // The filters share out each picture over the cores (the scale of a 4K
  // picture costs as much as its encode at the handheld's size).
  if (avfilter_graph_create_filter(&lane.filterIn, avfilter_get_by_name(sourceName), "in",
                                   sourceArguments.c_str(), nullptr, lane.graph.get()) < 0 ||
      avfilter_graph_create_filter(&lane.filterOut, avfilter_get_by_name(sinkName), "out", nullptr, nullptr,
                                   lane.graph.get()) < 0) {
    *failure = "the filters do not open";
    return E_FAIL;
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // Stands as the result when either list could not be allocated, so that case runs through the
  // same frees below.
  int error = AVERROR(ENOMEM);
  if (outputs != nullptr && inputs != nullptr) {
    // The names are seen from the chain: its open input is fed by the source's output, called
    // "in", and its open output leads to the sink's input, called "out".
    outputs->name = av_strdup("in");
    outputs->filter_ctx = lane.filterIn;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = lane.filterOut;
    error = avfilter_graph_parse_ptr(lane.graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    if (error >= 0) error = avfilter_graph_config(lane.graph.get(), nullptr);
  }
  // The parser changes both lists and hands back what it left unlinked, so they are freed on
  // success as well; freeing a null list does nothing.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  if (error < 0) {
    *failure = "the filters do not open";
    return E_FAIL;
  }
  return S_OK;
}

// Opens the encoder that NewEncoder allocated and the caller filled in, then adds its stream. The
// stream's parameters are copied after the opening because the codec headers exist only from then
// on.
[[nodiscard]] HRESULT OpenEncoder(const char* name, AVDictionary** settings, EncodeLane& lane,
                                  AVFormatContext* output, std::string* failure) {
  // MP4 stores the codec headers once for the whole stream; the encoder must know before it opens,
  // or it puts them into the packets.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) lane.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int error = avcodec_open2(lane.encoder.get(), lane.encoder->codec, settings);
  // Opening leaves the options it did not recognise in the dictionary, so it is freed on either
  // outcome. Such options raise no error.
  av_dict_free(settings);
  if (error < 0) {
    *failure = std::string("the ") + name + " encoder does not open";
    return E_FAIL;
  }
  lane.output = avformat_new_stream(output, nullptr);
  if (lane.output == nullptr) return E_OUTOFMEMORY;
  if (avcodec_parameters_from_context(lane.output->codecpar, lane.encoder.get()) < 0) return E_OUTOFMEMORY;
  // Only a wish: the muxer may choose another time base when the header is written, so packets are
  // rescaled to the stream's own later.
  lane.output->time_base = lane.encoder->time_base;
  lane.frame.reset(av_frame_alloc());
  lane.filtered.reset(av_frame_alloc());
  lane.packet.reset(av_packet_alloc());
  if (!lane.frame || !lane.filtered || !lane.packet) return E_OUTOFMEMORY;
  return S_OK;
}

[[nodiscard]] HRESULT NewEncoder(const char* name, EncodeLane& lane, std::string* failure) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    *failure = std::string("this build has no ") + name + " encoder";
    return E_FAIL;
  }
  lane.encoder.reset(avcodec_alloc_context3(codec));
  return lane.encoder ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT OpenVideoLane(const PspEncodeSettings& settings, AVFormatContext* output, EncodeLane& lane,
                      std::string* failure) {
  HRESULT result = OpenDecoder(lane.source, &lane.decoder, failure);
  if (FAILED(result)) return result;
  const AVCodecContext* decoder = lane.decoder.get();
  // The filter source needs size and pixel format before the first frame, so a stream that states
  // neither cannot be set up.
  if (decoder->width <= 0 || decoder->height <= 0 || decoder->pix_fmt == AV_PIX_FMT_NONE) {
    *failure = "the video's picture size is not stated";
    return kFrameCaptureNotMedia;
  }
  AVRational sourceRate = lane.source->avg_frame_rate;
  // Without a usable average the stream's base rate is tried; if that is unknown too,
  // PlayableFrameRate supplies a default.
  if (sourceRate.num <= 0 || sourceRate.den <= 0) sourceRate = lane.source->r_frame_rate;
  const FrameRate rate =
      PlayableFrameRate(FrameRate{sourceRate.num, sourceRate.den}, settings.steadyRatesOnly != 0);
  const ShownShape shape = ShapeOf(lane.source, decoder);
  int boxWidth = 0;
  int boxHeight = 0;
  ChooseBox(settings, shape, &boxWidth, &boxHeight);

  char arguments[256];
  // Describes the incoming frames only. The output's shape comes from ShapeOf, through the
  // explicit size of the scale and the setsar after it.
  const AVRational aspect =
      decoder->sample_aspect_ratio.num > 0 ? decoder->sample_aspect_ratio : AVRational{1, 1};
  std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                decoder->width, decoder->height, decoder->pix_fmt, lane.source->time_base.num,
                lane.source->time_base.den, aspect.num, aspect.den);
  result = BuildGraph(lane, "buffer", "buffersink", arguments,
                      VideoFilters(lane.source, shape, boxWidth, boxHeight, rate), failure);
  if (FAILED(result)) return result;

  result = NewEncoder("libx264", lane, failure);
  if (FAILED(result)) return result;
  AVCodecContext* encoder = lane.encoder.get();
  encoder->width = boxWidth;
  encoder->height = boxHeight;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->sample_aspect_ratio = AVRational{1, 1};
  // One tick is one picture, so the encoder's times are picture numbers. MovieEncoder.cpp relies
  // on this when it takes a picture to last 1.
  encoder->time_base = AVRational{rate.den, rate.num};
  encoder->framerate = AVRational{rate.num, rate.den};
  // The average aims below the cap, which the buffer's rate holds to: the
  // rate control overshoots its target by a few percent on short clips.
  encoder->rc_max_rate = int64_t{settings.videoKbit} * 1000;
  // With videoKbit at 768 the cap is 768000 bits a second, the average 691200 and the buffer
  // 1536000 bits, two seconds at the cap.
  encoder->bit_rate = encoder->rc_max_rate * 9 / 10;
  encoder->rc_buffer_size = static_cast<int>(encoder->rc_max_rate * 2);
  encoder->refs = kMostReferenceFrames;
  encoder->level = kLevel;
  encoder->thread_count = 0;  // x264's frame threads: one slice per picture
  // Marks the samples as limited range, which is also what the colour conversion's r=tv produces.
  encoder->color_range = AVCOL_RANGE_MPEG;
  AVDictionary* options = nullptr;
  const char* profile = settings.baselineProfile != 0 ? "baseline" : "main";
  av_dict_set(&options, "preset", kVideoPreset, 0);
  av_dict_set(&options, "profile", profile, 0);
  av_dict_set(&options, "x264-params", "slices=1:sliced-threads=0", 0);
  result = OpenEncoder("libx264", &options, lane, output, failure);
  if (FAILED(result)) return result;

  lane.fate = "re-encoded from " + CodecName(lane.source->codecpar) + " " + std::to_string(decoder->width) +
              "x" + std::to_string(decoder->height) + " at " +
              Rate(FrameRate{sourceRate.num, sourceRate.den}) + " fps to H.264 " +
              (settings.baselineProfile != 0 ? "Baseline" : "Main") + " level 3.0 " +
              std::to_string(boxWidth) + "x" + std::to_string(boxHeight) + " at " + Rate(rate) + " fps";
  return S_OK;
}

// Without a source no decoder and no filters are made; only the encoder is opened, and the caller
// feeds it silent frames directly.
HRESULT OpenSoundLane(AVFormatContext* output, EncodeLane& lane, std::string* failure) {
  std::string from = "none in the source: a silent track";
  if (lane.source != nullptr) {
    const HRESULT opened = OpenDecoder(lane.source, &lane.decoder, failure);
    if (FAILED(opened)) return opened;
    AVCodecContext* decoder = lane.decoder.get();
    // Some sources state a number of channels but not which they are. The filters need a named
    // layout, so the usual one for that number is assumed: 2 gives stereo, and 0 is treated as 1,
    // mono.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels <= 0) {
      const int channels = std::max(1, decoder->ch_layout.nb_channels);
      av_channel_layout_uninit(&decoder->ch_layout);
      av_channel_layout_default(&decoder->ch_layout, channels);
    }
    char layout[128] = {};
    if (av_channel_layout_describe(&decoder->ch_layout, layout, sizeof layout) < 0 ||
        decoder->sample_rate <= 0 || decoder->sample_fmt == AV_SAMPLE_FMT_NONE) {
      *failure = "the sound's format is not stated";
      return kFrameCaptureNotMedia;
    }
    char arguments[256];
    std::snprintf(arguments, sizeof arguments,
                  "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                  lane.source->time_base.num, lane.source->time_base.den, decoder->sample_rate,
                  av_get_sample_fmt_name(decoder->sample_fmt), layout);
    // libswresample resamples and mixes down (5.1 to stereo by its matrix).
    const HRESULT built = BuildGraph(
        lane, "abuffer", "abuffersink", arguments,
        "aresample=48000,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo", failure);
    if (FAILED(built)) return built;
    // The source's frames may have any length; the sink regroups their samples to what the encoder
    // takes. This follows BuildGraph because the sink must exist and be configured.
    av_buffersink_set_frame_size(lane.filterOut, kAacFrameSamples);
    from = "re-encoded from " + CodecName(lane.source->codecpar) + " " +
           std::to_string(decoder->sample_rate) + " Hz " + std::to_string(decoder->ch_layout.nb_channels) +
           " channels";
  }
  HRESULT result = NewEncoder("aac", lane, failure);
  if (FAILED(result)) return result;
  AVCodecContext* encoder = lane.encoder.get();
  encoder->sample_rate = kSoundRate;
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&encoder->ch_layout, 2);
  encoder->bit_rate = kSoundBitRate;
  // One tick is one sample, which lets MakeSilence use its sample count as the time.
  encoder->time_base = AVRational{1, kSoundRate};
  encoder->profile = FF_PROFILE_AAC_LOW;
  AVDictionary* options = nullptr;
  result = OpenEncoder("aac", &options, lane, output, failure);
  if (FAILED(result)) return result;
  lane.fate = from + (lane.source != nullptr ? " to" : " of") + " AAC-LC 48000 Hz stereo";
  return S_OK;
}

}  // namespace pspencoder
