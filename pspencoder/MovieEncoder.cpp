/*
 * Turns a source movie into an intermediate MP4 with one video and one sound stream, each copied
 * or encoded again. Go runs three steps in order: OpenSource picks the streams and the common
 * start time, OpenOutput builds the lanes and writes the header, and Transcode moves the packets.
 * A packet is either rewritten by Copy or passes through Decode, DrainFilters and Encode; both
 * ways end in Write. A source without sound gets silence as long as the video, measured by
 * videoEnd_. Steps report by HRESULT and may leave a more exact text in failure_.
 */
#include "pspencoder/MovieEncoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "framecapture/FrameCaptureInterface.h"
#include "common/ResultCodes.h"
#include "framecapture/SourceContainer.h"
#include "pspencoder/EncodeLane.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/samplefmt.h>
}

namespace pspencoder {

namespace {

// The open and probe get the frame capture's kind of budget; the encode of
// a long film takes its own time, which only a stop ends.
constexpr std::chrono::seconds kOpenBudget{30};
constexpr std::chrono::hours kEncodeBudget{24};

// Cuts text that is too long and always ends it with a zero. The size must be at least 1, as size
// - 1 would wrap at 0.
void CopyText(const std::string& text, char* buffer, size_t size) {
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// How long frame lasts, in its stream's time base: as the packet said,
// else its samples, else one frame of the stream's rate.
int64_t FrameLength(const EncodeLane& lane, const AVFrame* frame) {
  if (frame->pkt_duration > 0) return frame->pkt_duration;
  // 1024 samples at 48000 Hz in a time base of 1/90000 last 1920 ticks.
  if (frame->nb_samples > 0 && frame->sample_rate > 0)
    return av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, lane.source->time_base);
  const AVRational rate = lane.source->avg_frame_rate;
  if (rate.num > 0 && rate.den > 0)
    return av_rescale_q(1, AVRational{rate.den, rate.num}, lane.source->time_base);
  // With nothing known the frame is taken to end where it starts.
  return 0;
}

// The main video stream (not a cover picture) and the main sound stream.
int BestStream(AVFormatContext* format, AVMediaType type) {
  int best = -1;
  int64_t bestRank = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type != type || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const int64_t size = type == AVMEDIA_TYPE_VIDEO
                             ? int64_t{stream->codecpar->width} * stream->codecpar->height
                             : stream->codecpar->ch_layout.nb_channels;
    // The default flag adds 2^40, far more than a picture's pixels (1920x1080 is 2073600), so a
    // default stream beats a larger one that is not. Among equals the first wins, because the
    // comparison below is strict.
    const int64_t rank = ((stream->disposition & AV_DISPOSITION_DEFAULT) ? (int64_t{1} << 40) : 0) + size;
    if (rank > bestRank) {
      best = static_cast<int>(i);
      bestRank = rank;
    }
  }
  return best;
}

// Why the source did not open, for the report.
std::string OpenFailureText(HRESULT result) {
  if (result == kFrameCaptureNotMedia)
    return "the source is not media of a container that is read (playlists, lists and patterns are not)";
  if (result == kFrameCaptureNotAFile) return "the source is not a regular file";
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return "the source was not found";
  if (result == E_ACCESSDENIED) return "the source cannot be read";
  if (result == kFrameCaptureTimedOut) return "the source took too long to open";
  return "the source does not open";
}

// The state of one encode, used for a single call of Go. It keeps references to the settings and
// the outcome, which must outlive it.
class Run {
 public:
  Run(const PspEncodeSettings& settings, PspEncodeOutcome* outcome)
      : settings_(settings), outcome_(outcome) {}

  [[nodiscard]] HRESULT Go() {
    HRESULT result = OpenSource();
    if (FAILED(result) && failure_.empty()) failure_ = OpenFailureText(result);
    if (SUCCEEDED(result)) result = OpenOutput();
    if (SUCCEEDED(result)) result = Transcode();
    if (FAILED(result) && failure_.empty()) failure_ = "the encode failed";
    // The fates are reported after a failure too, and are empty for a lane that was not set up.
    // The failure text is left untouched on success.
    CopyText(video_.fate, outcome_->videoFate, sizeof outcome_->videoFate);
    CopyText(sound_.fate, outcome_->soundFate, sizeof outcome_->soundFate);
    if (FAILED(result)) CopyText(failure_, outcome_->failure, sizeof outcome_->failure);
    return result;
  }

 private:
  [[nodiscard]] HRESULT OpenSource() {
    interrupt_.Restart(kOpenBudget);
    HRESULT result = framecapture::OpenSourceContainer(settings_.sourcePath, &interrupt_, &source_);
    if (FAILED(result)) return result;
    // Running out of time can look like a damaged file here, so the interrupt is asked first. It
    // is asked again after a success, since probing may stop early and still report one.
    if (avformat_find_stream_info(source_.get(), nullptr) < 0)
      return interrupt_.ShouldGiveUp() ? interrupt_.Reason() : kFrameCaptureNotMedia;
    if (interrupt_.ShouldGiveUp()) return interrupt_.Reason();
    // The opening's budget would otherwise go on running and end the encode after 30 seconds.
    interrupt_.Restart(std::chrono::duration_cast<std::chrono::milliseconds>(kEncodeBudget));
    video_.sourceIndex = BestStream(source_.get(), AVMEDIA_TYPE_VIDEO);
    if (video_.sourceIndex < 0) {
      failure_ = "the source has no video";
      return kFrameCaptureNoVideo;
    }
    sound_.sourceIndex = BestStream(source_.get(), AVMEDIA_TYPE_AUDIO);
    // The demuxer drops the packets of unused streams, so they need not be read out and sorted
    // here.
    for (unsigned i = 0; i < source_->nb_streams; ++i) {
      const int index = static_cast<int>(i);
      if (index != video_.sourceIndex && index != sound_.sourceIndex)
        source_->streams[i]->discard = AVDISCARD_ALL;
    }
    video_.source = source_->streams[video_.sourceIndex];
    if (sound_.sourceIndex >= 0) sound_.source = source_->streams[sound_.sourceIndex];
    // The output starts at 0: the first time of the streams read is taken off all.
    int64_t start = AV_NOPTS_VALUE;
    // The earliest start counts for both lanes, which keeps them in step: with video from 1.40 s
    // and sound from 1.38 s, the sound starts at 0 and the video at 0.02 s. Streams that state no
    // start are left out.
    for (const EncodeLane* lane : {&video_, &sound_}) {
      if (lane->source == nullptr || lane->source->start_time == AV_NOPTS_VALUE) continue;
      const int64_t time = av_rescale_q(lane->source->start_time, lane->source->time_base, AV_TIME_BASE_Q);
      if (start == AV_NOPTS_VALUE || time < start) start = time;
    }
    if (start == AV_NOPTS_VALUE) start = 0;
    // The same instant in each stream's own time base, ready to be taken off its packets and
    // frames.
    for (EncodeLane* lane : {&video_, &sound_})
      if (lane->source != nullptr)
        lane->startOffset = av_rescale_q(start, AV_TIME_BASE_Q, lane->source->time_base);
    // 0 means unknown, and ReportProgress then stays quiet.
    duration_ = source_->duration > 0 ? source_->duration : 0;
    return S_OK;
  }

  [[nodiscard]] HRESULT AddCopiedStream(EncodeLane& lane) {
    lane.output = avformat_new_stream(output_.get(), nullptr);
    if (lane.output == nullptr || avcodec_parameters_copy(lane.output->codecpar, lane.source->codecpar) < 0)
      return E_OUTOFMEMORY;
    // The tag belongs to the source's container and may not be valid in MP4; 0 lets the muxer
    // choose its own.
    lane.output->codecpar->codec_tag = 0;
    lane.output->time_base = lane.source->time_base;
    lane.packet.reset(av_packet_alloc());
    if (!lane.packet) return E_OUTOFMEMORY;
    lane.fate = "copied";
    return S_OK;
  }

  [[nodiscard]] HRESULT OpenOutput() {
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", settings_.outputPath) < 0)
      return E_OUTOFMEMORY;
    // Owned from here on, so each early return below frees it.
    output_.reset(output);
    copyVideo_ = settings_.copyVideo != 0;
    // Without source sound there is nothing to copy, and OpenSoundLane sets up silence whatever
    // the setting says.
    copySound_ = settings_.copySound != 0 && sound_.source != nullptr;
    HRESULT result =
        copyVideo_ ? AddCopiedStream(video_) : OpenVideoLane(settings_, output, video_, &failure_);
    if (FAILED(result)) return result;
    result = copySound_ ? AddCopiedStream(sound_) : OpenSoundLane(output, sound_, &failure_);
    if (FAILED(result)) return result;
    // Opened after both lanes, so a source that cannot be converted does not create or empty the
    // output file. The header comes last because it needs every stream in place and may change
    // their time bases.
    if (avio_open(&output->pb, settings_.outputPath, AVIO_FLAG_WRITE) < 0) {
      failure_ = "the intermediate file cannot be written";
      return E_ACCESSDENIED;
    }
    if (avformat_write_header(output, nullptr) < 0) {
      failure_ = "the intermediate file's header cannot be written";
      return E_FAIL;
    }
    return S_OK;
  }

  // Takes times in `from` and converts them to the output stream's time base. The muxer takes over
  // the packet's data and may hold it back to interleave the streams, so the packet comes back
  // blank.
  [[nodiscard]] HRESULT Write(AVPacket* packet, const EncodeLane& lane, AVRational from) {
    packet->stream_index = lane.output->index;
    av_packet_rescale_ts(packet, from, lane.output->time_base);
    const int error = av_interleaved_write_frame(output_.get(), packet);
    if (error < 0) {
      char reason[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(error, reason, sizeof reason);
      failure_ = std::string("the intermediate file cannot be written (") + reason + ")";
      return E_FAIL;
    }
    return S_OK;
  }

  [[nodiscard]] HRESULT Copy(EncodeLane& lane, AVPacket* packet) {
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= lane.startOffset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= lane.startOffset;
    // The byte position refers to the source file and means nothing in the output.
    packet->pos = -1;
    return Write(packet, lane, lane.source->time_base);
  }

  // Every packet the encoder has ready (frame null: the encoder's end).
  [[nodiscard]] HRESULT Encode(EncodeLane& lane, const AVFrame* frame) {
    // The loop below empties the encoder after each send, so it has room for the next frame. After
    // the null frame it gives out what it held back and then reports its end.
    int error = avcodec_send_frame(lane.encoder.get(), frame);
    if (error < 0 && error != AVERROR_EOF) {
      failure_ = "the encoder failed";
      return E_FAIL;
    }
    while ((error = avcodec_receive_packet(lane.encoder.get(), lane.packet.get())) >= 0) {
      // One frame of the output's rate (its time base): without it the
      // muxer guesses the last picture's duration, and the rate drifts.
      if (&lane == &video_ && lane.packet->duration <= 0) lane.packet->duration = 1;
      const HRESULT written = Write(lane.packet.get(), lane, lane.encoder->time_base);
      av_packet_unref(lane.packet.get());
      if (FAILED(written)) return written;
    }
    // Wanting more input and having reached the end are the two normal ways out of the loop.
    if (error != AVERROR(EAGAIN) && error != AVERROR_EOF) {
      failure_ = "the encoder failed";
      return E_FAIL;
    }
    return S_OK;
  }

  // Silence up to `until` (microseconds of the output), in AAC frames.
  [[nodiscard]] HRESULT MakeSilence(int64_t until) {
    // Carries on from the silence already made, so it can be called after each video packet, and
    // an `until` already reached adds nothing. Whole frames are made: 1000000 microseconds want
    // 48000 samples, which takes 47 frames of 1024, or 48128.
    AVCodecContext* encoder = sound_.encoder.get();
    const int64_t wanted = av_rescale_q(until, AV_TIME_BASE_Q, encoder->time_base);
    while (sound_.silentSamples < wanted) {
      AVFrame* frame = sound_.filtered.get();
      av_frame_unref(frame);
      frame->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1024;
      frame->format = encoder->sample_fmt;
      frame->sample_rate = encoder->sample_rate;
      // The buffer's size follows from the sample count, format and layout, so these are set
      // first.
      if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 ||
          av_frame_get_buffer(frame, 0) < 0)
        return E_OUTOFMEMORY;
      av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, encoder->ch_layout.nb_channels,
                             encoder->sample_fmt);
      frame->pts = sound_.silentSamples;
      sound_.silentSamples += frame->nb_samples;
      const HRESULT encoded = Encode(sound_, frame);
      av_frame_unref(frame);
      if (FAILED(encoded)) return encoded;
    }
    return S_OK;
  }

  // The filtered frames that are ready, encoded.
  [[nodiscard]] HRESULT DrainFilters(EncodeLane& lane) {
    for (;;) {
      const int error = av_buffersink_get_frame(lane.filterOut, lane.filtered.get());
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return S_OK;
      if (error < 0) {
        failure_ = "the filters failed";
        return E_FAIL;
      }
      AVFrame* frame = lane.filtered.get();
      // From the filters' time base to the encoder's, which counts pictures for video and samples
      // for sound.
      frame->pts =
          av_rescale_q(frame->pts, av_buffersink_get_time_base(lane.filterOut), lane.encoder->time_base);
      // The decoder marks frames with the source's picture type, and the encoder would take that
      // as an order; cleared, it decides for itself.
      frame->pict_type = AV_PICTURE_TYPE_NONE;
      if (&lane == &video_) {
        // The + 1 gives the end of this picture, not its start: at 30000/1001 fps, picture 29 ends
        // at 1001000 microseconds.
        const int64_t shown = av_rescale_q(frame->pts + 1, lane.encoder->time_base, AV_TIME_BASE_Q);
        if (shown > videoEnd_) videoEnd_ = shown;
      }
      const HRESULT encoded = Encode(lane, frame);
      av_frame_unref(frame);
      if (FAILED(encoded)) return encoded;
    }
  }

  // Decodes packet (null: the decoder's end) and sends the frames on.
  [[nodiscard]] HRESULT Decode(EncodeLane& lane, const AVPacket* packet) {
    int error = avcodec_send_packet(lane.decoder.get(), packet);
    // A damaged packet is skipped, as a player would.
    if (error < 0 && error != AVERROR_EOF && error != AVERROR_INVALIDDATA && error != AVERROR(EAGAIN)) {
      failure_ = "the decoder failed";
      return E_FAIL;
    }
    for (;;) {
      error = avcodec_receive_frame(lane.decoder.get(), lane.frame.get());
      if (error == AVERROR(EAGAIN)) return S_OK;
      if (error == AVERROR_EOF) break;
      // A frame that did not decode: the packet's other frames are given up,
      // and at the end the filters are ended with what they have.
      if (error < 0) {
        if (packet != nullptr) return S_OK;
        break;
      }
      AVFrame* frame = lane.frame.get();
      // The decoder's best guess also covers frames whose packets had no presentation time.
      frame->pts = frame->best_effort_timestamp;
      if (frame->pts != AV_NOPTS_VALUE) {
        frame->pts -= lane.startOffset;
        // The latest end so far is kept, so a frame with an earlier time cannot pull it back.
        lane.endTime = std::max(lane.endTime == AV_NOPTS_VALUE ? frame->pts : lane.endTime,
                                frame->pts + FrameLength(lane, frame));
      }
      // The filters take a reference of their own, so this one still has to be released, whether
      // or not the frame was accepted.
      const int added = av_buffersrc_add_frame_flags(lane.filterIn, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
      av_frame_unref(frame);
      if (added < 0) {
        // A frame of another size or format than the first (a stream that
        // changes mid-way) is dropped rather than failing the whole run.
        if (added == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        continue;
      }
      RETURN_IF_FAILED(DrainFilters(lane));
    }
    // The decoder's end: the filters' end, then the encoder's.
    const int closed = lane.endTime == AV_NOPTS_VALUE ? av_buffersrc_add_frame(lane.filterIn, nullptr)
                                                      : av_buffersrc_close(lane.filterIn, lane.endTime, 0);
    // The null packet ends only the decoder and the filters. The drain below collects what the
    // filters held back; the encoder is ended by the caller with a null frame.
    if (closed < 0) return E_FAIL;
    RETURN_IF_FAILED(DrainFilters(lane));
    return S_OK;
  }

  void ReportProgress(const AVPacket* packet) {
    if (settings_.progress == nullptr || duration_ <= 0 || packet->pts == AV_NOPTS_VALUE) return;
    const int64_t done =
        av_rescale_q(packet->pts - video_.startOffset, video_.source->time_base, AV_TIME_BASE_Q);
    // With 45 s done of 90 s this gives 500. The clamp covers times before the start and durations
    // stated too short. Packets come in decoding order, so the value can step back a little.
    const int64_t permille = std::clamp<int64_t>(done * 1000 / duration_, 0, 1000);
    if (permille != lastPermille_)
      settings_.progress(settings_.progressContext, static_cast<uint32_t>(permille));
    lastPermille_ = permille;
  }

  // Reads the source to its end, then empties each stage in the order of the data, and only then
  // finishes the file.
  [[nodiscard]] HRESULT Transcode() {
    PacketOwner packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    for (;;) {
      const int read = av_read_frame(source_.get(), packet.get());
      if (read == AVERROR_EOF) break;
      if (read < 0) {
        // A read stopped by the interrupt is a failure with its own reason, not a damaged end,
        // which would pass a cut-off movie as complete.
        if (interrupt_.ShouldGiveUp()) return interrupt_.Reason();
        if (read == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        break;  // a damaged end: what was read is the movie
      }
      HRESULT result = S_OK;
      if (packet->stream_index == video_.sourceIndex) {
        ReportProgress(packet.get());
        if (copyVideo_) {
          // Copied video passes no filters, so its end is worked out from the packets. The maximum
          // is needed because they come in decoding order, not in the order shown.
          const int64_t end = packet->pts == AV_NOPTS_VALUE
                                  ? AV_NOPTS_VALUE
                                  : packet->pts + packet->duration - video_.startOffset;
          if (end != AV_NOPTS_VALUE)
            videoEnd_ = std::max(videoEnd_, av_rescale_q(end, video_.source->time_base, AV_TIME_BASE_Q));
          result = Copy(video_, packet.get());
        } else {
          result = Decode(video_, packet.get());
        }
        // Silence is made along with the video, so the muxer gets both streams side by side and
        // need not hold one back.
        if (SUCCEEDED(result) && sound_.source == nullptr) result = MakeSilence(videoEnd_);
      } else if (packet->stream_index == sound_.sourceIndex) {
        result = copySound_ ? Copy(sound_, packet.get()) : Decode(sound_, packet.get());
      }
      // Needed before the next read, also for packets of neither lane; one that Write has already
      // emptied is not harmed.
      av_packet_unref(packet.get());
      if (FAILED(result)) return result;
    }
    if (!copyVideo_) {
      RETURN_IF_FAILED(Decode(video_, nullptr));
      RETURN_IF_FAILED(Encode(video_, nullptr));
    }
    if (sound_.source == nullptr) {
      // Emptying the video lane above may have moved videoEnd_ further, so the last silence is
      // made after it.
      RETURN_IF_FAILED(MakeSilence(videoEnd_));
      RETURN_IF_FAILED(Encode(sound_, nullptr));
    } else if (!copySound_) {
      RETURN_IF_FAILED(Decode(sound_, nullptr));
      RETURN_IF_FAILED(Encode(sound_, nullptr));
    }
    // The trailer holds the index without which an MP4 does not play. The file is closed here
    // because a write error may show only then; avio_closep also clears pb, so
    // OutputContextRelease does not close it again.
    if (av_write_trailer(output_.get()) < 0 || avio_closep(&output_->pb) < 0) {
      failure_ = "the intermediate file cannot be written";
      return E_FAIL;
    }
    if (settings_.progress != nullptr) settings_.progress(settings_.progressContext, 1000);
    return S_OK;
  }

  const PspEncodeSettings& settings_;
  PspEncodeOutcome* outcome_;
  // Declared before source_ and so destroyed after it: the container may still call the interrupt
  // while it closes.
  framecapture::SourceInterrupt interrupt_;
  framecapture::FormatContextOwner source_;
  OutputContextOwner output_;
  EncodeLane video_;
  EncodeLane sound_;
  bool copyVideo_ = false;
  bool copySound_ = false;
  int64_t duration_ = 0;
  int64_t videoEnd_ = 0;  // microseconds of the output
  // Starts at -1 so that the first value, even 0, is reported.
  int64_t lastPermille_ = -1;
  std::string failure_;
};

}  // namespace

// On success the output file is complete and closed. After a failure, whatever was written of it
// stays on disk.
HRESULT EncodeMovie(const PspEncodeSettings& settings, PspEncodeOutcome* outcome) {
  Run run(settings, outcome);
  return run.Go();
}

}  // namespace pspencoder
