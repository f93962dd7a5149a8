// A media file opened for its best video stream, with the stream's decoder,
// and the choice of the frame that stands for the whole video.
#pragma once

#include <cstdint>
#include <memory>

#include "framecapture/CleanFrameGate.h"
#include "framecapture/DisplayOrientation.h"
#include "framecapture/FfmpegOwners.h"
#include "framecapture/FrameFit.h"
#include "framecapture/SourceInterrupt.h"
#include "platform/Win32.h"

namespace framecapture {

// What the decoder is opened for: one frame (without the deblocking
// filter), or a run of frames up to the wanted time (with it, as each frame
// is built on the ones before). Both use slice threads only.
enum class DecodeWork { kOneFrame, kRunOfFrames };

class VideoSource {
 public:
  // Opens path (UTF-8), a regular file, and its video stream's decoder.
  // Opening, probing and every read ask *interrupt, which must outlive the
  // source, and give up once it says so. The file is the only one read: a
  // container that would need another file (SourceFormats.h) is not media.
  // Results: S_OK with *source set, the open failures of
  // FrameCaptureInterface.h (file missing, not a regular file, not media, no
  // video, no decoder), or interrupt->Reason() when the open gave up.
  [[nodiscard]] static HRESULT Open(const char* path, const SourceInterrupt* interrupt,
                                    std::unique_ptr<VideoSource>* source);
  // The same for the source that *io reads (OpenSourceFile, OpenSourceStream),
  // which the source owns from then on, also when this fails. path (UTF-8,
  // may be empty) only helps the probe by its extension; nothing is opened
  // by it. The failures are those above less the file's own.
  [[nodiscard]] static HRESULT Open(SourceIoOwner io, const char* path, const SourceInterrupt* interrupt,
                                    std::unique_ptr<VideoSource>* source);

  int SourceWidth() const;
  int SourceHeight() const;
  // How the stream's pictures are turned for display (its display matrix,
  // else the one decoded with frame).
  DisplayOrientation Orientation(const AVFrame* frame) const;
  // The picture's shape as shown: frame's size (the stream's when frame is
  // null) with the pixel aspect of the container, else of the stream, else
  // of frame, and its turn applied.
  FrameSize DisplayedShape(const AVFrame* frame) const;
  // -1 when neither the container nor the stream states a duration.
  int64_t DurationInMicroseconds() const { return durationInMicroseconds_; }

  // Decodes the frame that stands for the video into *frame: the one the
  // rule in FrameChoice.cpp picks near 10 % of the duration, or a later one
  // when that is nearly uniform or black; without a duration, or when
  // nothing can be decoded there, the first clean frame from the start of
  // the file. A frame the decoder marks damaged, or one decoded from
  // pictures that were never decoded, is taken only when the run decodes
  // no clean frame at all (the best of them, CleanFrameGate.h). *timeInMicroseconds
  // gets the frame's presentation time from the start of the file (-1 if it
  // has none). kAbort once stop is requested; when the time is up, the
  // latest frame decoded or kFrameCaptureTimedOut; kFrameCaptureNoFrame
  // when no frame can be decoded at all.
  [[nodiscard]] HRESULT DecodeRepresentativeFrame(AVFrame* frame, int64_t* timeInMicroseconds);

 private:
  VideoSource(FormatContextOwner format, CodecContextOwner decoder, int streamIndex,
              const SourceInterrupt* interrupt);

  // Reopens the decoder threaded for the work, unless it already is.
  [[nodiscard]] HRESULT PrepareDecoder(DecodeWork work);
  // The next packet of the video stream into packet_; false at the end of
  // the file, on a read error or once stop is requested.
  bool ReadStreamPacket();
  int64_t StartTime() const;
  // Microseconds from the file's time origin in the stream's time base.
  int64_t StreamTime(int64_t microseconds) const;
  // One frame of the stream's rate in its time base (a second when it states none).
  int64_t FrameSpan() const;

  // The frame near 10 %, or the first later candidate worth showing.
  [[nodiscard]] HRESULT DecodeWorthShowing(AVFrame* frame);
  // The frame chosen for `wanted` (stream time base), later than `after`
  // (AV_NOPTS_VALUE: any).
  [[nodiscard]] HRESULT DecodeCandidate(int64_t wanted, int64_t after, AVFrame* frame);
  // Whether decoding forward from `keyframe` to `wanted` costs little.
  bool IsCheapToDecodeForward(int64_t keyframe, int64_t wanted) const;
  // The time of the keyframe a backward seek to `wanted` lands on;
  // AV_NOPTS_VALUE when the seek fails or lands on a packet not marked as a
  // keyframe. *hidden: the container marks it not to be shown (the pre-roll
  // before an edit list's start).
  int64_t KeyframeTimeBefore(int64_t wanted, bool* hidden);
  // Seeks to seekTarget (flags of av_seek_frame) and decodes only the first
  // keyframe packet whose time lies in [earliest, latest]. E_FAIL when there
  // is none or it decodes to no clean frame.
  [[nodiscard]] HRESULT DecodeOneKeyframe(int64_t seekTarget, int seekFlags, int64_t earliest, int64_t latest,
                                          AVFrame* frame);
  // Seeks to the keyframe before `wanted` (stream time base), further back
  // while the seek lands after it, and decodes forward to it.
  // work: how the decoder is threaded for it.
  [[nodiscard]] HRESULT DecodeNear(int64_t wanted, DecodeWork work, AVFrame* frame);
  // The first clean frame from the start of the file.
  [[nodiscard]] HRESULT DecodeFromFileStart(AVFrame* frame);
  // *overshot: the first frame after the seek already lies after wantedTime.
  [[nodiscard]] HRESULT DecodeFrom(int64_t seekTarget, int64_t wantedTime, AVFrame* frame, bool* overshot);
  // Decodes from where the demuxer is, the decoder flushed.
  [[nodiscard]] HRESULT DecodeFromHere(int64_t wantedTime, AVFrame* frame, bool* overshot);
  [[nodiscard]] HRESULT DecodeUntil(int64_t wantedTime, AVFrame* frame, int64_t* firstTime);
  // Takes every clean frame the decoder has ready; true once one at or after
  // wantedTime (stream time base; AV_NOPTS_VALUE: any) is in *frame.
  // *firstTime gets the time of the first frame since the seek.
  bool ReceiveFrames(int64_t wantedTime, AVFrame* frame, int64_t* firstTime, bool* haveFrame);
  // Keeps decoded_, which the gate refused, when it is the best refused
  // frame of this run so far.
  void KeepIfBestRefused(FrameVerdict verdict);
  bool HasRefusedFrame() const;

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
  CleanFrameGate gate_;
  FrameOwner decoded_;
  // The best frame the gate refused in this run, shown only when no clean
  // one can be had.
  FrameOwner refused_;
  FrameVerdict refusedVerdict_ = FrameVerdict::kUnfounded;
  PacketOwner packet_;
};

}  // namespace framecapture
