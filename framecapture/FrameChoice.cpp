// The choice of the frame that stands for the video, and the decoding that
// gets it.
//
// The wanted time is 10 % of the duration. Where the seek cannot tell the
// keyframe before it, the first frame shown at or after it is decoded. Where
// the keyframe before it lies
// so close that decoding forward costs little (at most kMaxForwardFrames
// frames and kForwardDecodePixels decoded pixels, so about 8 frames at 720p,
// 3 at 1080p and none at 4K), the first frame shown at or after it is taken.
// Otherwise a keyframe is the picture, decoded alone: the first one at or
// after the wanted time when it lies nearer than the one before (and before
// half the duration), else the one before. A keyframe before that the
// container hides (a trimmed clip's pre-roll, ahead of its edit list's
// start) is no picture: the one after is then taken wherever the
// presentation shows it, else the frame is decoded forward from the hidden
// one. A picture that is nearly uniform
// or nearly black (PictureContent.h) is passed over for up to
// kLaterCandidates later candidates, each at least 1 % of the duration after
// the one before and later than it: the first keyframe from there on (before
// half the duration), else the frame shown there. The first one worth
// showing is taken, or the first candidate when none is. Every step is a
// function of the file alone, so the same file always gives the same frame.
#include <algorithm>
#include <chrono>

#include "framecapture/ComIds.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/PictureContent.h"
#include "framecapture/VideoSource.h"

namespace framecapture {

namespace {

// Long keyframe intervals in big files would otherwise let the decode
// towards the wanted time outlast the client's wait; past this budget the
// latest decoded frame is taken.
constexpr auto kForwardDecodeBudget = std::chrono::milliseconds(1500);
// Seeks from 0, 1, 4 and 16 seconds before the wanted time.
constexpr int kSeekAttempts = 4;
// What decoding forward to the wanted time may cost; a costlier one makes a
// keyframe the picture, so that a long keyframe interval costs one frame.
constexpr int64_t kMaxForwardFrames = 30;
constexpr int64_t kForwardDecodePixels = int64_t{8} * 1280 * 720;
// Candidates after the first when it is not worth showing, 1 % of the
// duration apart.
constexpr int kLaterCandidates = 10;
// The packets up to the keyframe after the wanted time are read for at most
// this long (containers without an index are searched by reading).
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

}  // namespace

// The container's start is only worked out when the streams were probed;
// otherwise the stream's own, which the demuxers of described formats set.
int64_t VideoSource::StartTime() const {
  if (format_->start_time != AV_NOPTS_VALUE) return format_->start_time;
  if (stream_->start_time != AV_NOPTS_VALUE)
    return av_rescale_q(stream_->start_time, stream_->time_base, AV_TIME_BASE_Q);
  return 0;
}

int64_t VideoSource::StreamTime(int64_t microseconds) const {
  return av_rescale_q(microseconds, AV_TIME_BASE_Q, stream_->time_base);
}

int64_t VideoSource::FrameSpan() const {
  const AVRational rate = stream_->avg_frame_rate.num > 0 && stream_->avg_frame_rate.den > 0
                              ? stream_->avg_frame_rate
                              : stream_->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return std::max<int64_t>(1, StreamTime(AV_TIME_BASE));
  return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream_->time_base));
}

HRESULT VideoSource::DecodeRepresentativeFrame(AVFrame* frame, int64_t* timeInMicroseconds) {
  av_frame_unref(refused_.get());
  HRESULT result = E_FAIL;
  if (durationInMicroseconds_ > 0) result = DecodeWorthShowing(frame);
  // When the seek finds nothing (a transport stream too short to search, a
  // file whose index points nowhere), the file is read from its start.
  if (FAILED(result) && !GaveUp(result)) result = DecodeFromFileStart(frame);
  // A file whose every frame the rules refused still has a picture: the
  // best refused one (a lone damaged keyframe, a stream that starts without
  // one) is what a player shows too.
  if (FAILED(result) && result != kAbort && HasRefusedFrame()) {
    av_frame_unref(frame);
    av_frame_move_ref(frame, refused_.get());
    result = S_OK;
  }
  if (FAILED(result) && !GaveUp(result)) return kFrameCaptureNoFrame;
  if (SUCCEEDED(result)) {
    const int64_t time = frame->best_effort_timestamp;
    *timeInMicroseconds =
        time == AV_NOPTS_VALUE ? -1 : av_rescale_q(time, stream_->time_base, AV_TIME_BASE_Q) - StartTime();
  }
  return result;
}

HRESULT VideoSource::DecodeWorthShowing(AVFrame* frame) {
  FrameOwner later(av_frame_alloc());
  if (!later) return E_OUTOFMEMORY;
  const int64_t step = StreamTime(std::max<int64_t>(1, durationInMicroseconds_ / 100));
  int64_t wanted = StreamTime(StartTime() + durationInMicroseconds_ / 10);
  int64_t shown = AV_NOPTS_VALUE;  // the latest candidate's time
  for (int candidate = 0; candidate <= kLaterCandidates; ++candidate) {
    AVFrame* picture = candidate == 0 ? frame : later.get();
    const HRESULT result = DecodeCandidate(wanted, shown, picture);
    // A later candidate that cannot be had leaves the first one standing.
    if (FAILED(result)) return candidate == 0 ? result : S_OK;
    if (IsWorthShowing(picture)) {
      if (candidate > 0) {
        av_frame_unref(frame);
        av_frame_move_ref(frame, picture);
      }
      return S_OK;
    }
    shown = picture->best_effort_timestamp;
    if (shown == AV_NOPTS_VALUE || interrupt_->ShouldGiveUp()) return S_OK;
    wanted = std::max(wanted, shown) + step;
  }
  return S_OK;
}

HRESULT VideoSource::DecodeCandidate(int64_t wanted, int64_t after, AVFrame* frame) {
  const int64_t half = StreamTime(StartTime() + durationInMicroseconds_ / 2);
  if (after != AV_NOPTS_VALUE) {
    // A later candidate: the next keyframe, which in a dark opening or a
    // title card is where the picture changes, else the frame itself.
    wanted = std::max(wanted, after + 1);
    HRESULT result = wanted <= half ? DecodeOneKeyframe(wanted, 0, wanted, half, frame) : E_FAIL;
    if (FAILED(result) && !GaveUp(result)) result = DecodeNear(wanted, DecodeWork::kRunOfFrames, frame);
    return result;
  }
  bool hidden = false;
  const int64_t before = KeyframeTimeBefore(wanted, &hidden);
  // Where the seek cannot tell the keyframe before (a transport stream,
  // searched by bytes, lands between keyframes), the frame itself is decoded.
  if (before == AV_NOPTS_VALUE) return DecodeNear(wanted, DecodeWork::kRunOfFrames, frame);
  // The cost counts from the keyframe, which in a trimmed clip lies seconds
  // before the presentation starts.
  if (IsCheapToDecodeForward(before, wanted)) {
    const bool oneFrame = before >= wanted - FrameSpan();
    return DecodeNear(wanted, oneFrame ? DecodeWork::kOneFrame : DecodeWork::kRunOfFrames, frame);
  }
  // The keyframe after, where it lies nearer than the one before. A hidden
  // keyframe before (an edit list's pre-roll) is no picture of the video:
  // the one after is then taken wherever the presentation shows it, as one
  // frame costs less than the pre-roll decoded up to the wanted time.
  const int64_t end = StreamTime(StartTime() + durationInMicroseconds_);
  const int64_t latest = hidden ? end : std::min(half, 2 * wanted - before);
  HRESULT result = latest >= wanted ? DecodeOneKeyframe(wanted, 0, wanted, latest, frame) : E_FAIL;
  if (FAILED(result) && !GaveUp(result) && !hidden)
    result = DecodeOneKeyframe(wanted, AVSEEK_FLAG_BACKWARD, before, wanted, frame);
  if (FAILED(result) && !GaveUp(result)) result = DecodeNear(wanted, DecodeWork::kRunOfFrames, frame);
  return result;
}

bool VideoSource::IsCheapToDecodeForward(int64_t keyframe, int64_t wanted) const {
  const int64_t frames = (wanted - keyframe) / FrameSpan();
  const int64_t pixels = static_cast<int64_t>(std::max(1, SourceWidth())) * std::max(1, SourceHeight());
  return frames <= kMaxForwardFrames && frames * pixels <= kForwardDecodePixels;
}

bool VideoSource::ReadStreamPacket() {
  while (!interrupt_->ShouldGiveUp()) {
    if (av_read_frame(format_.get(), packet_.get()) < 0) return false;
    if (packet_->stream_index == streamIndex_) return true;
    av_packet_unref(packet_.get());
  }
  return false;
}

int64_t VideoSource::KeyframeTimeBefore(int64_t wanted, bool* hidden) {
  if (av_seek_frame(format_.get(), streamIndex_, wanted, AVSEEK_FLAG_BACKWARD) < 0 || !ReadStreamPacket())
    return AV_NOPTS_VALUE;
  const int64_t time = (packet_->flags & AV_PKT_FLAG_KEY) ? PacketTime(packet_.get()) : AV_NOPTS_VALUE;
  *hidden = (packet_->flags & AV_PKT_FLAG_DISCARD) != 0;
  av_packet_unref(packet_.get());
  return time != AV_NOPTS_VALUE && time <= wanted ? time : AV_NOPTS_VALUE;
}

HRESULT VideoSource::DecodeOneKeyframe(int64_t seekTarget, int seekFlags, int64_t earliest, int64_t latest,
                                       AVFrame* frame) {
  if (av_seek_frame(format_.get(), streamIndex_, seekTarget, seekFlags) < 0) return E_FAIL;
  // Where the container has an index the seek lands on the keyframe itself;
  // elsewhere the packets up to it are read, not decoded, within a budget
  // that leaves the forward decode its time.
  const auto started = std::chrono::steady_clock::now();
  while (true) {
    if (!ReadStreamPacket()) return interrupt_->ShouldGiveUp() ? interrupt_->Reason() : E_FAIL;
    const int64_t time = PacketTime(packet_.get());
    if (time == AV_NOPTS_VALUE || time > latest ||
        std::chrono::steady_clock::now() - started > kKeyframeSearchBudget) {
      av_packet_unref(packet_.get());
      return E_FAIL;
    }
    if ((packet_->flags & AV_PKT_FLAG_KEY) && time >= earliest) break;
    av_packet_unref(packet_.get());
  }
  // A keyframe the container hides (before an edit list's start) is no
  // picture of the video; the decoder would not even hand it out.
  if (packet_->flags & AV_PKT_FLAG_DISCARD) {
    av_packet_unref(packet_.get());
    return E_FAIL;
  }
  const HRESULT prepared = PrepareDecoder(DecodeWork::kOneFrame);
  if (FAILED(prepared)) {
    av_packet_unref(packet_.get());
    return prepared;
  }
  avcodec_flush_buffers(decoder_.get());
  gate_.Restart(true);
  decoder_->skip_frame = AVDISCARD_DEFAULT;
  const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (sent < 0) return E_FAIL;
  // Only this frame is wanted: draining gives it at once, where the decoder
  // would otherwise wait for the packets its reordering needs.
  avcodec_send_packet(decoder_.get(), nullptr);
  int64_t firstTime = AV_NOPTS_VALUE;
  bool haveFrame = false;
  ReceiveFrames(AV_NOPTS_VALUE, frame, &firstTime, &haveFrame);
  return haveFrame ? S_OK : E_FAIL;
}

HRESULT VideoSource::DecodeNear(int64_t wanted, DecodeWork work, AVFrame* frame) {
  const HRESULT prepared = PrepareDecoder(work);
  if (FAILED(prepared)) return prepared;
  const int64_t start = StreamTime(StartTime());
  const int64_t second = StreamTime(AV_TIME_BASE);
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

HRESULT VideoSource::DecodeFromFileStart(AVFrame* frame) {
  const HRESULT prepared = PrepareDecoder(DecodeWork::kOneFrame);
  if (FAILED(prepared)) return prepared;
  const int64_t start = StreamTime(StartTime()) - StreamTime(AV_TIME_BASE);
  bool overshot = false;
  HRESULT result = DecodeFrom(start, AV_NOPTS_VALUE, frame, &overshot);
  // A timestamp search that still lands past the first keyframe: the bytes
  // from the first on, where the container is read by position.
  if (FAILED(result) && !GaveUp(result) && !(format_->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
      av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
    result = DecodeFromHere(AV_NOPTS_VALUE, frame, &overshot);
  // A stream that marks no packet as a keyframe is decoded as it comes.
  if (FAILED(result) && !GaveUp(result) && !keyframeSeen_) {
    keyframeFirst_ = false;
    result = DecodeFrom(start, AV_NOPTS_VALUE, frame, &overshot);
  }
  return result;
}

HRESULT VideoSource::DecodeFrom(int64_t seekTarget, int64_t wantedTime, AVFrame* frame, bool* overshot) {
  if (av_seek_frame(format_.get(), streamIndex_, seekTarget, AVSEEK_FLAG_BACKWARD) < 0) {
    if (wantedTime != AV_NOPTS_VALUE) return E_FAIL;
    // A failed timestamp seek can leave the demuxer at the end of the file
    // (raw streams without an index read all of it looking for one). Their
    // start is byte 0; input that cannot seek at all is read from where it is.
    av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BYTE);
  }
  return DecodeFromHere(wantedTime, frame, overshot);
}

HRESULT VideoSource::DecodeFromHere(int64_t wantedTime, AVFrame* frame, bool* overshot) {
  avcodec_flush_buffers(decoder_.get());
  gate_.Restart(keyframeFirst_);
  int64_t firstTime = AV_NOPTS_VALUE;
  const HRESULT result = DecodeUntil(wantedTime, frame, &firstTime);
  *overshot = SUCCEEDED(result) && wantedTime != AV_NOPTS_VALUE && firstTime != AV_NOPTS_VALUE &&
              firstTime > wantedTime;
  return result;
}

bool VideoSource::ReceiveFrames(int64_t wantedTime, AVFrame* frame, int64_t* firstTime, bool* haveFrame) {
  while (avcodec_receive_frame(decoder_.get(), decoded_.get()) == 0) {
    const FrameVerdict verdict = gate_.Judge(decoded_.get());
    if (verdict != FrameVerdict::kClean) {
      KeepIfBestRefused(verdict);
      continue;
    }
    av_frame_unref(frame);
    av_frame_move_ref(frame, decoded_.get());
    const int64_t time = frame->best_effort_timestamp;
    if (!*haveFrame) *firstTime = time;
    *haveFrame = true;
    if (wantedTime == AV_NOPTS_VALUE || time == AV_NOPTS_VALUE || time >= wantedTime) return true;
  }
  return false;
}

void VideoSource::KeepIfBestRefused(FrameVerdict verdict) {
  // Of equals the later one: a picture decoded after missing references
  // gains detail with every frame that refreshes part of it.
  if (HasRefusedFrame() && verdict < refusedVerdict_) {
    av_frame_unref(decoded_.get());
    return;
  }
  av_frame_unref(refused_.get());
  av_frame_move_ref(refused_.get(), decoded_.get());
  refusedVerdict_ = verdict;
}

bool VideoSource::HasRefusedFrame() const { return refused_->buf[0] != nullptr; }

HRESULT VideoSource::DecodeUntil(int64_t wantedTime, AVFrame* frame, int64_t* firstTime) {
  const auto started = std::chrono::steady_clock::now();
  bool haveFrame = false;
  // The earliest presentation time at or after wantedTime among the packets
  // sent. A packet decoded no earlier than it cannot be shown before it, so
  // from that packet on nothing more is sent: draining then hands over the
  // wanted frame without first filling the decoder's reordering delay. Only
  // once the decoder has given a frame: after a seek that landed between
  // keyframes it gives none until the next one, which may lie later.
  int64_t earliestWanted = AV_NOPTS_VALUE;
  // After a seek the decoder starts at a keyframe: packets before it need
  // not be decoded at all (transport streams, which seek by byte position,
  // land anywhere).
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
      if (wantedTime != AV_NOPTS_VALUE && packet_->pts != AV_NOPTS_VALUE && packet_->pts >= wantedTime &&
          (earliestWanted == AV_NOPTS_VALUE || packet_->pts < earliestWanted))
        earliestWanted = packet_->pts;
      // Frames shown before the wanted time are never delivered; those that
      // no other frame refers to need not be decoded at all.
      const bool early =
          wantedTime != AV_NOPTS_VALUE && packet_->pts != AV_NOPTS_VALUE && packet_->pts < wantedTime;
      decoder_->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      // The pre-roll keyframe of a trimmed clip: the decoder drops its
      // picture, but the frames decoded from it are clean.
      if (keyframe && (packet_->flags & AV_PKT_FLAG_DISCARD))
        gate_.StartAtHiddenKeyframe(PacketTime(packet_.get()));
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
