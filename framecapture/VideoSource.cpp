#include "framecapture/VideoSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "framecapture/ComIds.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/SourceContainer.h"
#include "framecapture/SourceFile.h"
#include "framecapture/SourceLimits.h"

namespace framecapture {

namespace {

// Slice threads, at most, for one frame and for a run of frames alike.
constexpr unsigned kSliceThreads = 2;

// The largest video stream, a default-flagged one first. Cover pictures of
// audio files are video streams of one still image: they are not the video.
int ChooseVideoStream(const AVFormatContext* format) {
  int chosen = -1;
  int64_t chosenRank = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    const int64_t area = static_cast<int64_t>(stream->codecpar->width) * stream->codecpar->height;
    const int64_t rank = ((stream->disposition & AV_DISPOSITION_DEFAULT) ? (int64_t{1} << 40) : 0) + area;
    if (rank > chosenRank) {
      chosen = static_cast<int>(i);
      chosenRank = rank;
    }
  }
  return chosen;
}

int64_t StreamDuration(const AVFormatContext* format, const AVStream* stream) {
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return format->duration;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
  return -1;
}

bool IsDescribed(const AVFormatContext* format, int streamIndex) {
  if (streamIndex < 0) return false;
  const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
  return parameters->width > 0 && parameters->height > 0 && parameters->codec_id != AV_CODEC_ID_NONE &&
         StreamDuration(format, format->streams[streamIndex]) > 0;
}

// A stream that states a picture larger than the component decodes is
// refused before anything allocates a frame for it.
[[nodiscard]] HRESULT CheckDeclaredSize(const AVFormatContext* format, int streamIndex) {
  if (streamIndex < 0) return S_OK;
  const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
  return IsWithinPixelLimit(parameters->width, parameters->height) ? S_OK : kFrameCaptureTooLarge;
}

// Probing decodes packets of every stream it has no parameters for. Only the
// stream that will be the video (chosen, or every one when none is yet) is
// decoded under the pixel limit; the other video streams are discarded and
// their probe decoders refuse any picture at all, so that a file of a
// hundred streams costs one decoder.
[[nodiscard]] int ProbeStreams(AVFormatContext* format, int chosen) {
  const unsigned count = format->nb_streams;
  auto** options = static_cast<AVDictionary**>(av_calloc(count == 0 ? 1 : count, sizeof(AVDictionary*)));
  if (options == nullptr) return AVERROR(ENOMEM);
  const std::string limit = std::to_string(kMaxPixels);
  bool set = true;
  for (unsigned i = 0; i < count; ++i) {
    AVStream* stream = format->streams[i];
    const bool other = chosen >= 0 && static_cast<int>(i) != chosen;
    if (other) stream->discard = AVDISCARD_ALL;
    const bool otherVideo = other && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // FFmpeg's probe decodes on one thread unless it is given options, as here.
    set = set && av_dict_set(&options[i], "max_pixels", otherVideo ? "1" : limit.c_str(), 0) >= 0 &&
          av_dict_set(&options[i], "threads", "1", 0) >= 0;
  }
  const int probed = set ? avformat_find_stream_info(format, options) : AVERROR(ENOMEM);
  for (unsigned i = 0; i < count; ++i) av_dict_free(&options[i]);
  av_free(options);
  return probed;
}

[[nodiscard]] HRESULT OpenDecoder(const AVStream* stream, DecodeWork work, CodecContextOwner* decoder) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return kFrameCaptureNoDecoder;
  CodecContextOwner context(avcodec_alloc_context3(codec));
  if (!context) return E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return kFrameCaptureNoDecoder;
  context->pkt_timebase = stream->time_base;
  // The stream's parameters may understate the pictures its packets hold.
  context->max_pixels = kMaxPixels;
  // The cores this process may run on, not all the machine has.
  const unsigned cores = static_cast<unsigned>(std::max(1, av_cpu_count()));
  // Frame threads cannot share out one frame, and each keeps a whole decoder
  // state of its own (tens of MiB at 4K); slices can be shared. A run of
  // frames up to the wanted time is decoded in order too, each frame from the
  // one before: frame threads would only buy throughput, paid with their
  // start-up, the frames they hold back and their memory (on two busy cores
  // four frame threads took 15 % longer over a hundred 720p frames than one).
  context->thread_count = static_cast<int>(std::min(cores, kSliceThreads));
  context->thread_type = FF_THREAD_SLICE;
  if (work == DecodeWork::kOneFrame) {
    // Few frames, if any, are decoded from this one, and the blocking that
    // deblocking smooths is far finer than a thumbnail's pixels.
    context->skip_loop_filter = AVDISCARD_ALL;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
  }
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return kFrameCaptureNoDecoder;
  *decoder = std::move(context);
  return S_OK;
}

}  // namespace

HRESULT VideoSource::Open(const char* path, const SourceInterrupt* interrupt,
                          std::unique_ptr<VideoSource>* source) {
  SourceIoOwner io;
  const HRESULT file = OpenSourceFile(path, interrupt, &io);
  if (FAILED(file)) return file;
  return Open(std::move(io), path, interrupt, source);
}

HRESULT VideoSource::Open(SourceIoOwner io, const char* path, const SourceInterrupt* interrupt,
                          std::unique_ptr<VideoSource>* source) {
  FormatContextOwner format;
  const HRESULT opened = OpenSourceContainer(std::move(io), path, interrupt, &format);
  if (FAILED(opened)) return opened;

  // Containers with full codec headers (MP4, Matroska) say all that is
  // needed; the others (MPEG streams, raw streams) need packets probed before
  // their streams, sizes or durations are known. Probing decodes frames, so
  // it is left out where the header suffices.
  int streamIndex = ChooseVideoStream(format.get());
  HRESULT size = CheckDeclaredSize(format.get(), streamIndex);
  if (FAILED(size)) return size;
  if (!IsDescribed(format.get(), streamIndex)) {
    if (ProbeStreams(format.get(), streamIndex) < 0)
      return interrupt->ShouldGiveUp() ? interrupt->Reason() : kFrameCaptureNotMedia;
    if (interrupt->ShouldGiveUp()) return interrupt->Reason();
    // The stream probed is the video; the others, discarded, learnt nothing.
    if (streamIndex < 0) streamIndex = ChooseVideoStream(format.get());
    size = CheckDeclaredSize(format.get(), streamIndex);
    if (FAILED(size)) return size;
  }
  if (streamIndex < 0) return kFrameCaptureNoVideo;
  CodecContextOwner decoder;
  const HRESULT decoderResult = OpenDecoder(format->streams[streamIndex], DecodeWork::kOneFrame, &decoder);
  if (FAILED(decoderResult)) return decoderResult;

  source->reset(new VideoSource(std::move(format), std::move(decoder), streamIndex, interrupt));
  if (!(*source)->decoded_ || !(*source)->refused_ || !(*source)->packet_) {
    source->reset();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

VideoSource::VideoSource(FormatContextOwner format, CodecContextOwner decoder, int streamIndex,
                         const SourceInterrupt* interrupt)
    : interrupt_(interrupt),
      format_(std::move(format)),
      decoder_(std::move(decoder)),
      stream_(format_->streams[streamIndex]),
      streamIndex_(streamIndex),
      durationInMicroseconds_(StreamDuration(format_.get(), stream_)),
      decoded_(av_frame_alloc()),
      refused_(av_frame_alloc()),
      packet_(av_packet_alloc()) {
  // Only the chosen stream is read; the demuxer can skip the others' data.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex) format_->streams[i]->discard = AVDISCARD_ALL;
}

DisplayOrientation VideoSource::Orientation(const AVFrame* frame) const {
  return OrientationOf(stream_, frame);
}

HRESULT VideoSource::PrepareDecoder(DecodeWork work) {
  if (work == decoderWork_) return S_OK;
  CodecContextOwner decoder;
  const HRESULT opened = OpenDecoder(stream_, work, &decoder);
  if (FAILED(opened)) return opened;
  decoder_ = std::move(decoder);
  decoderWork_ = work;
  return S_OK;
}

FrameSize VideoSource::DisplayedShape(const AVFrame* frame) const {
  AVFrame* picture = const_cast<AVFrame*>(frame);  // only read
  const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), stream_, picture);
  const int width = frame != nullptr ? frame->width : stream_->codecpar->width;
  const int height = frame != nullptr ? frame->height : stream_->codecpar->height;
  return DisplayedSize(width, height, aspect.num, aspect.den, Orientation(frame).transposed);
}

int VideoSource::SourceWidth() const { return stream_->codecpar->width; }
int VideoSource::SourceHeight() const { return stream_->codecpar->height; }

}  // namespace framecapture
