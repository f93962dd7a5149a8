// A media file opened for its best video stream, with the stream's decoder,
// and the choice of the frame that stands for the whole video.
#pragma once

#include <cstdint>
#include <memory>

#include "framecapture/DisplayOrientation.h"
#include "framecapture/FfmpegOwners.h"
#include "framecapture/SourceInterrupt.h"
#include "platform/Win32.h"

namespace framecapture {

// What the decoder is opened for: one frame (slice threads at most), or a
// run of frames up to the wanted time (frame threads too).
enum class DecodeWork { kOneFrame, kRunOfFrames };

class VideoSource {
 public:
  // Opens path (UTF-8), a regular file, and its video stream's decoder.
  // Opening, probing and every read ask *interrupt, which must outlive the
  // source, and give up once it says so. Only local files are read, also
  // where a playlist names others. Results: S_OK with *source set, the open
  // failures of FrameCaptureInterface.h (file missing, not a regular file,
  // not media, no video, no decoder), or interrupt->Reason() when the open
  // gave up.
  [[nodiscard]] static HRESULT Open(const char* path, const SourceInterrupt* interrupt,
                      std::unique_ptr<VideoSource>* source);

  int SourceWidth() const;
  int SourceHeight() const;
  // How the stream's pictures are turned for display (its display matrix,
  // else the one decoded with frame).
  DisplayOrientation Orientation(const AVFrame* frame) const;
  // -1 when neither the container nor the stream states a duration.
  int64_t DurationInMicroseconds() const { return durationInMicroseconds_; }

  // Decodes the frame that stands for the video into *frame. When the
  // keyframe before 10 % of the duration lies at most kNearKeyframeFrames
  // before it (a second without a stated frame rate), the first frame shown
  // at or after 10 %: seek to that keyframe, decode forward. When it lies
  // farther back, the first keyframe at or after 10 % (never the one at the
  // start), provided it starts before half the duration; otherwise, or when
  // it cannot be decoded, the forward decode again. Without a duration, or
  // when seeking or decoding after the seek yields nothing, the first
  // decodable frame from the start. *timeInMicroseconds gets the frame's
  // presentation time from the start of the file (-1 if it has none). kAbort
  // once stop is requested; when the time is up, the latest frame decoded
  // or kFrameCaptureTimedOut; kFrameCaptureNoFrame when no frame can be
  // decoded at all.
  [[nodiscard]] HRESULT DecodeRepresentativeFrame(AVFrame* frame, int64_t* timeInMicroseconds);

 private:
  VideoSource(FormatContextOwner format, CodecContextOwner decoder, int streamIndex,
              const SourceInterrupt* interrupt);

  // Reopens the decoder threaded for the work, unless it already is.
  [[nodiscard]] HRESULT PrepareDecoder(DecodeWork work);
  // The next packet of the video stream into packet_; false at the end of
  // the file, on a read error or once stop is requested.
  bool ReadStreamPacket();
  // kNearKeyframeFrames frames in the stream's time base.
  int64_t NearKeyframeSpan() const;
  // The time of the keyframe a backward seek to `wanted` lands on;
  // AV_NOPTS_VALUE when the seek fails or lands on a packet not marked as a keyframe.
  int64_t KeyframeTimeBefore(int64_t wanted);
  // Decodes only the first keyframe at or after `wanted`, if it starts no
  // later than `latest` (stream time base). E_FAIL when there is none.
  [[nodiscard]] HRESULT DecodeKeyframeAfter(int64_t wanted, int64_t latest, AVFrame* frame);
  // Seeks to the keyframe before `wanted` (stream time base), further back
  // while the seek lands after it, and decodes forward to it.
  // work: how the decoder is threaded for it.
  [[nodiscard]] HRESULT DecodeNear(int64_t start, int64_t wanted, DecodeWork work, AVFrame* frame);
  // *overshot: the first frame after the seek already lies after wantedTime.
  [[nodiscard]] HRESULT DecodeFrom(int64_t seekTarget, int64_t wantedTime, AVFrame* frame, bool* overshot);
  [[nodiscard]] HRESULT DecodeUntil(int64_t wantedTime, AVFrame* frame, int64_t* firstTime);
  // Takes every frame the decoder has ready; true once one at or after
  // wantedTime (stream time base; AV_NOPTS_VALUE: any) is in *frame.
  // *firstTime gets the time of the first frame since the seek.
  bool ReceiveFrames(int64_t wantedTime, AVFrame* frame, int64_t* firstTime, bool* haveFrame);
  int64_t StartTime() const;

  const SourceInterrupt* interrupt_;
  FormatContextOwner format_;
  CodecContextOwner decoder_;
  DecodeWork decoderWork_ = DecodeWork::kOneFrame;
  AVStream* stream_;  // owned by format_
  int streamIndex_;
  int64_t durationInMicroseconds_;
  // Decoding after a seek starts at a packet marked as a keyframe; false
  // once the stream turned out to mark none.
  bool keyframeFirst_ = true;
  bool keyframeSeen_ = false;
  FrameOwner decoded_;
  PacketOwner packet_;
};

}  // namespace framecapture
