#include "framecapture/VideoSource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <cstring>
#include <string>

#include "framecapture/ComIds.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/SourceFile.h"

namespace framecapture {

namespace {

// Long keyframe intervals in big files would otherwise let the decode
// towards the wanted time outlast the client's wait; past this budget the
// latest decoded frame is taken.
constexpr auto kForwardDecodeBudget = std::chrono::milliseconds(1500);
constexpr unsigned kMaxDecoderThreads = 4;
// For a single frame (the keyframe after the wanted time, the first frame).
constexpr unsigned kOneFrameThreads = 2;
// Seeks from 0, 1, 4 and 16 seconds before the wanted time.
constexpr int kSeekAttempts = 4;
// A keyframe this many frames or fewer before the wanted time is decoded
// forward from (about 1 ms a frame at 720p, so the exact frame costs little
// more than one keyframe); a farther one makes the keyframe after the wanted
// time the picture, so that a long keyframe interval costs one frame.
constexpr int64_t kNearKeyframeFrames = 30;
// Streams that state no frame rate count as near within a second.
constexpr AVRational kNearWithoutFrameRate = {1, 1};
// The keyframe after the wanted time must start before half the duration,
// and the packets up to it are read for at most this long.
constexpr auto kKeyframeSearchBudget = std::chrono::milliseconds(250);
// Packets read after a seek while waiting for a keyframe, at most; a stream
// without any keyframe marks is then decoded as it comes.
constexpr int kMaxPacketsBeforeKeyframe = 2000;

// Some containers (AVI, raw streams) stamp packets with a decode time only;
// a keyframe's is at most the decoder's reordering delay before its showing.
int64_t PacketTime(const AVPacket* packet) {
  return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

// Stopped by the client, or out of time: nothing more is tried.
bool GaveUp(HRESULT result) { return result == kAbort || result == kFrameCaptureTimedOut; }

// Every demuxer but those that open further files by name themselves,
// passing by the check of each file below (concatenation lists, packaging
// lists) or that run scripts. Playlists whose segments are opened through
// the context's own io_open stay: the check covers them.
const std::string& SingleFileDemuxers() {
  static const std::string names = [] {
    constexpr const char* kExcluded[] = {"concat", "imf", "avisynth", "vapoursynth"};
    std::string list;
    void* iteration = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&iteration)) {
      if (std::find_if(std::begin(kExcluded), std::end(kExcluded), [&](const char* name) {
            return strcmp(name, demuxer->name) == 0;
          }) != std::end(kExcluded))
        continue;
      if (!list.empty()) list += ',';
      list += demuxer->name;
    }
    return list;
  }();
  return names;
}

// A playlist names further files; each must be a regular local file too, or
// its open could block for ever.
using IoOpenFunction = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
// The library's own, the same for every context.
std::atomic<IoOpenFunction> defaultIoOpen{nullptr};

int OpenRegularFilesOnly(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                         AVDictionary** options) {
  constexpr char kFileScheme[] = "file:";
  const char* path = strncmp(url, kFileScheme, sizeof kFileScheme - 1) == 0
                         ? url + sizeof kFileScheme - 1
                         : url;
  if (FAILED(CheckSourceFile(path))) return AVERROR(EPERM);
  return defaultIoOpen.load()(format, io, url, flags, options);
}


[[nodiscard]] HRESULT OpenFailure(int error) {
  if (error == AVERROR(ENOENT)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (error == AVERROR(EACCES) || error == AVERROR(EISDIR)) return E_ACCESSDENIED;
  if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  return kFrameCaptureNotMedia;
}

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
    const int64_t rank =
        ((stream->disposition & AV_DISPOSITION_DEFAULT) ? (int64_t{1} << 40) : 0) + area;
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
  return parameters->width > 0 && parameters->height > 0 &&
         parameters->codec_id != AV_CODEC_ID_NONE &&
         StreamDuration(format, format->streams[streamIndex]) > 0;
}

[[nodiscard]] HRESULT OpenDecoder(const AVStream* stream, DecodeWork work,
                                  CodecContextOwner* decoder) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return kFrameCaptureNoDecoder;
  CodecContextOwner context(avcodec_alloc_context3(codec));
  if (!context) return E_OUTOFMEMORY;
  if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
    return kFrameCaptureNoDecoder;
  context->pkt_timebase = stream->time_base;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (work == DecodeWork::kOneFrame) {
    // Frame threads cannot share out one frame, and each keeps a whole
    // decoder state of its own (tens of MiB at 4K); slices can be shared.
    context->thread_count = static_cast<int>(std::min(cores, kOneFrameThreads));
    context->thread_type = FF_THREAD_SLICE;
  } else {
    // Reaching the wanted time can mean decoding up to kNearKeyframeFrames
    // frames; frame threads shorten that on clips without slices. Past
    // about 4 threads the set-up of each one costs more than it saves for
    // so few frames (measured on 720p H.264: 4 threads 10 % quicker than 8).
    context->thread_count = static_cast<int>(std::min(cores, kMaxDecoderThreads));
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return kFrameCaptureNoDecoder;
  *decoder = std::move(context);
  return S_OK;
}

}  // namespace

HRESULT VideoSource::Open(const char* path, const SourceInterrupt* interrupt,
                          std::unique_ptr<VideoSource>* source) {
  const HRESULT kind = CheckSourceFile(path);
  if (FAILED(kind)) return kind;
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) return E_OUTOFMEMORY;
  opened->interrupt_callback.callback = &SourceInterrupt::Callback;
  opened->interrupt_callback.opaque = const_cast<SourceInterrupt*>(interrupt);
  defaultIoOpen.store(opened->io_open);
  opened->io_open = OpenRegularFilesOnly;
  // The path is a file's, whatever it looks like ("a:b.mp4", "http://x"),
  // and no other protocol is used from there on.
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "protocol_whitelist", "file", 0);
  av_dict_set(&settings, "format_whitelist", SingleFileDemuxers().c_str(), 0);
  const std::string url = std::string("file:") + path;
  const int error = avformat_open_input(&opened, url.c_str(), nullptr, &settings);  // frees on failure
  av_dict_free(&settings);
  if (error < 0) return interrupt->ShouldGiveUp() ? interrupt->Reason() : OpenFailure(error);
  FormatContextOwner format(opened);

  // Containers with full codec headers (MP4, Matroska) say all that is
  // needed; the others (MPEG streams, raw streams) need packets probed before
  // their streams, sizes or durations are known. Probing decodes frames, so
  // it is left out where the header suffices.
  int streamIndex = ChooseVideoStream(format.get());
  if (!IsDescribed(format.get(), streamIndex)) {
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
      return interrupt->ShouldGiveUp() ? interrupt->Reason() : kFrameCaptureNotMedia;
    if (interrupt->ShouldGiveUp()) return interrupt->Reason();
    streamIndex = ChooseVideoStream(format.get());
  }
  if (streamIndex < 0) return kFrameCaptureNoVideo;
  CodecContextOwner decoder;
  const HRESULT decoderResult =
      OpenDecoder(format->streams[streamIndex], DecodeWork::kOneFrame, &decoder);
  if (FAILED(decoderResult)) return decoderResult;

  source->reset(new VideoSource(std::move(format), std::move(decoder), streamIndex, interrupt));
  if (!(*source)->decoded_ || !(*source)->packet_) {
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

int VideoSource::SourceWidth() const { return stream_->codecpar->width; }
int VideoSource::SourceHeight() const { return stream_->codecpar->height; }

// The container's start is only worked out when the streams were probed;
// otherwise the stream's own, which the demuxers of described formats set.
int64_t VideoSource::StartTime() const {
  if (format_->start_time != AV_NOPTS_VALUE) return format_->start_time;
  if (stream_->start_time != AV_NOPTS_VALUE)
    return av_rescale_q(stream_->start_time, stream_->time_base, AV_TIME_BASE_Q);
  return 0;
}

HRESULT VideoSource::DecodeRepresentativeFrame(AVFrame* frame, int64_t* timeInMicroseconds) {
  const int64_t start = av_rescale_q(StartTime(), AV_TIME_BASE_Q, stream_->time_base);
  HRESULT result = E_FAIL;
  if (durationInMicroseconds_ > 0) {
    const int64_t wanted = av_rescale_q(StartTime() + durationInMicroseconds_ / 10, AV_TIME_BASE_Q,
                                        stream_->time_base);
    const int64_t latest = av_rescale_q(StartTime() + durationInMicroseconds_ / 2, AV_TIME_BASE_Q,
                                        stream_->time_base);
    const int64_t keyframe = KeyframeTimeBefore(wanted);
    if (keyframe != AV_NOPTS_VALUE && keyframe < wanted - NearKeyframeSpan())
      result = DecodeKeyframeAfter(wanted, latest, frame);
    // A keyframe within a frame of the wanted time is the one frame decoded.
    const bool oneFrame = keyframe != AV_NOPTS_VALUE &&
                          keyframe >= wanted - NearKeyframeSpan() / kNearKeyframeFrames;
    if (FAILED(result) && !GaveUp(result))
      result = DecodeNear(start, wanted, oneFrame ? DecodeWork::kOneFrame : DecodeWork::kRunOfFrames,
                          frame);
  }
  if (FAILED(result) && !GaveUp(result)) {
    const HRESULT prepared = PrepareDecoder(DecodeWork::kOneFrame);
    if (FAILED(prepared)) return prepared;
    bool overshot = false;
    result = DecodeFrom(start, AV_NOPTS_VALUE, frame, &overshot);
    // A stream that marks no packet as a keyframe is decoded as it comes.
    if (FAILED(result) && !GaveUp(result) && !keyframeSeen_) {
      keyframeFirst_ = false;
      result = DecodeFrom(start, AV_NOPTS_VALUE, frame, &overshot);
    }
  }
  if (FAILED(result) && !GaveUp(result)) return kFrameCaptureNoFrame;
  if (SUCCEEDED(result)) {
    const int64_t time = frame->best_effort_timestamp;
    *timeInMicroseconds =
        time == AV_NOPTS_VALUE
            ? -1
            : av_rescale_q(time, stream_->time_base, AV_TIME_BASE_Q) - StartTime();
  }
  return result;
}

bool VideoSource::ReadStreamPacket() {
  while (!interrupt_->ShouldGiveUp()) {
    if (av_read_frame(format_.get(), packet_.get()) < 0) return false;
    if (packet_->stream_index == streamIndex_) return true;
    av_packet_unref(packet_.get());
  }
  return false;
}

int64_t VideoSource::NearKeyframeSpan() const {
  const AVRational rate = stream_->avg_frame_rate.num > 0 && stream_->avg_frame_rate.den > 0
                              ? stream_->avg_frame_rate
                              : stream_->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0)
    return av_rescale_q(1, kNearWithoutFrameRate, stream_->time_base);
  return av_rescale_q(kNearKeyframeFrames, av_inv_q(rate), stream_->time_base);
}

int64_t VideoSource::KeyframeTimeBefore(int64_t wanted) {
  if (av_seek_frame(format_.get(), streamIndex_, wanted, AVSEEK_FLAG_BACKWARD) < 0 ||
      !ReadStreamPacket())
    return AV_NOPTS_VALUE;
  const int64_t time =
      (packet_->flags & AV_PKT_FLAG_KEY) ? PacketTime(packet_.get()) : AV_NOPTS_VALUE;
  av_packet_unref(packet_.get());
  return time;
}

HRESULT VideoSource::DecodeKeyframeAfter(int64_t wanted, int64_t latest, AVFrame* frame) {
  if (av_seek_frame(format_.get(), streamIndex_, wanted, 0) < 0) return E_FAIL;
  // The seek lands on the keyframe at or after the wanted time where the
  // container has an index; elsewhere the packets up to it are read, not
  // decoded, within a budget that leaves the forward decode its time.
  const auto started = std::chrono::steady_clock::now();
  while (true) {
    if (!ReadStreamPacket()) return interrupt_->ShouldGiveUp() ? interrupt_->Reason() : E_FAIL;
    const int64_t time = PacketTime(packet_.get());
    if (time == AV_NOPTS_VALUE || time > latest ||
        std::chrono::steady_clock::now() - started > kKeyframeSearchBudget) {
      av_packet_unref(packet_.get());
      return E_FAIL;
    }
    if ((packet_->flags & AV_PKT_FLAG_KEY) && time >= wanted) break;
    av_packet_unref(packet_.get());
  }
  const HRESULT prepared = PrepareDecoder(DecodeWork::kOneFrame);
  if (FAILED(prepared)) {
    av_packet_unref(packet_.get());
    return prepared;
  }
  avcodec_flush_buffers(decoder_.get());
  decoder_->skip_frame = AVDISCARD_DEFAULT;
  const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (sent < 0) return E_FAIL;
  // Only this frame is wanted: draining gives it at once, where frame
  // threads would otherwise wait for packets to fill every thread.
  avcodec_send_packet(decoder_.get(), nullptr);
  int64_t firstTime = AV_NOPTS_VALUE;
  bool haveFrame = false;
  ReceiveFrames(AV_NOPTS_VALUE, frame, &firstTime, &haveFrame);
  return haveFrame ? S_OK : E_FAIL;
}

HRESULT VideoSource::DecodeNear(int64_t start, int64_t wanted, DecodeWork work, AVFrame* frame) {
  const HRESULT prepared = PrepareDecoder(work);
  if (FAILED(prepared)) return prepared;
  const int64_t second = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, stream_->time_base);
  int64_t back = 0;
  for (int attempt = 1;; ++attempt) {
    // Demuxers that search by timestamp in the bytes (MPEG transport
    // streams) can land just after the first keyframe even when asked for
    // the start itself; a time before the start takes them to the first
    // packet.
    const bool fromStart = wanted - back <= start;
    const int64_t seekTarget = fromStart ? start - second : wanted - back;
    bool overshot = false;
    const HRESULT result = DecodeFrom(seekTarget, wanted, frame, &overshot);
    // They can also land after the wanted time; the keyframe before it lies
    // further back.
    if (FAILED(result) || !overshot || fromStart || attempt == kSeekAttempts) return result;
    back = back == 0 ? second : back * 4;
  }
}

HRESULT VideoSource::DecodeFrom(int64_t seekTarget, int64_t wantedTime, AVFrame* frame,
                                bool* overshot) {
  if (av_seek_frame(format_.get(), streamIndex_, seekTarget, AVSEEK_FLAG_BACKWARD) < 0) {
    if (wantedTime != AV_NOPTS_VALUE) return E_FAIL;
    // A failed timestamp seek can leave the demuxer at the end of the file
    // (raw streams without an index read all of it looking for one). Their
    // start is byte 0; input that cannot seek at all is read from where it is.
    av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BYTE);
  }
  avcodec_flush_buffers(decoder_.get());
  int64_t firstTime = AV_NOPTS_VALUE;
  const HRESULT result = DecodeUntil(wantedTime, frame, &firstTime);
  *overshot = SUCCEEDED(result) && wantedTime != AV_NOPTS_VALUE && firstTime != AV_NOPTS_VALUE &&
              firstTime > wantedTime;
  return result;
}

bool VideoSource::ReceiveFrames(int64_t wantedTime, AVFrame* frame, int64_t* firstTime,
                                bool* haveFrame) {
  while (avcodec_receive_frame(decoder_.get(), decoded_.get()) == 0) {
    av_frame_unref(frame);
    av_frame_move_ref(frame, decoded_.get());
    const int64_t time = frame->best_effort_timestamp;
    if (!*haveFrame) *firstTime = time;
    *haveFrame = true;
    if (wantedTime == AV_NOPTS_VALUE || time == AV_NOPTS_VALUE || time >= wantedTime) return true;
  }
  return false;
}

HRESULT VideoSource::DecodeUntil(int64_t wantedTime, AVFrame* frame, int64_t* firstTime) {
  const auto started = std::chrono::steady_clock::now();
  bool haveFrame = false;
  // The earliest presentation time at or after wantedTime among the packets
  // sent. A packet decoded no earlier than it cannot be shown before it, so
  // from that packet on nothing more is sent: draining then hands over the
  // wanted frame without first filling every frame thread with packets. Only
  // once the decoder has given a frame: after a seek that landed between
  // keyframes it gives none until the next one, which may lie later.
  int64_t earliestWanted = AV_NOPTS_VALUE;
  // After a seek the decoder starts at a keyframe: a frame before it refers
  // to pictures that were never decoded and would come out grey or smeared
  // (transport streams, which seek by byte position, land anywhere).
  bool awaitingKeyframe = keyframeFirst_;
  int skippedBeforeKeyframe = 0;
  while (true) {
    if (interrupt_->StopRequested()) return kAbort;
    if (interrupt_->TimeIsUp()) return haveFrame ? S_OK : kFrameCaptureTimedOut;
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read < 0) break;  // end of file or a damaged tail: drain what was sent
    if (packet_->stream_index == streamIndex_) {
      const bool keyframe = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
      keyframeSeen_ = keyframeSeen_ || keyframe;
      if (awaitingKeyframe && !keyframe) {
        av_packet_unref(packet_.get());
        if (++skippedBeforeKeyframe > kMaxPacketsBeforeKeyframe) return E_FAIL;
        continue;
      }
      awaitingKeyframe = false;
      if (haveFrame && earliestWanted != AV_NOPTS_VALUE && packet_->dts != AV_NOPTS_VALUE &&
          packet_->dts >= earliestWanted) {
        av_packet_unref(packet_.get());
        break;
      }
      if (wantedTime != AV_NOPTS_VALUE && packet_->pts != AV_NOPTS_VALUE &&
          packet_->pts >= wantedTime &&
          (earliestWanted == AV_NOPTS_VALUE || packet_->pts < earliestWanted))
        earliestWanted = packet_->pts;
      // Frames shown before the wanted time are never delivered; those that
      // no other frame refers to need not be decoded at all.
      const bool early = wantedTime != AV_NOPTS_VALUE && packet_->pts != AV_NOPTS_VALUE &&
                         packet_->pts < wantedTime;
      decoder_->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      // A damaged packet is skipped; the decoder recovers at the next one.
      avcodec_send_packet(decoder_.get(), packet_.get());
      if (ReceiveFrames(wantedTime, frame, firstTime, &haveFrame)) {
        av_packet_unref(packet_.get());
        return S_OK;
      }
    }
    av_packet_unref(packet_.get());
    if (haveFrame && std::chrono::steady_clock::now() - started > kForwardDecodeBudget) return S_OK;
  }
  if (interrupt_->StopRequested()) return kAbort;
  avcodec_send_packet(decoder_.get(), nullptr);
  ReceiveFrames(wantedTime, frame, firstTime, &haveFrame);
  if (haveFrame) return S_OK;
  return interrupt_->TimeIsUp() ? kFrameCaptureTimedOut : E_FAIL;
}

}  // namespace framecapture
