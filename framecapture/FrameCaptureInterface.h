// The frame-capture component's COM contract: class and interface ids, the
// IFrameCapture interface and the records passed through it. Shared by the
// component (libframecapture.so) and its client in the thumbnailer, so both
// sides agree on every offset.
//
// The component delivers one decoded frame of a video file, scaled to the
// requested size, as rows of 3 x width bytes (blue, green, red; top row first;
// no padding between rows), from a thread of its own.
//
// Call order of a capture: SetCallback, OpenSource, Run, Wait until it returns
// a non-negative result (or the caller gives up), Stop, GetInfo, Release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Win32.h"

// {C3012D00-38FA-4782-850B-8F6EECFAC2E5}
inline constexpr CLSID CLSID_FrameCapture = {
    0xC3012D00, 0x38FA, 0x4782, {0x85, 0x0B, 0x8F, 0x6E, 0xEC, 0xFA, 0xC2, 0xE5}};
// {3AE475BB-B72F-4A62-A3DC-302A3F8A60A4}
inline constexpr IID IID_IFrameCapture = {
    0x3AE475BB, 0xB72F, 0x4A62, {0xA3, 0xDC, 0x30, 0x2A, 0x3F, 0x8A, 0x60, 0xA4}};

// ------------------------------------------------------------------ results
// Wait: the time-out passed and a frame may still come (E_PENDING).
inline constexpr HRESULT kFrameCaptureWaitPending = static_cast<HRESULT>(0x8000000AL);
// OpenSource: the file cannot be read as media (not a container the decoder
// library knows, or truncated before its header). A file that does not exist
// gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), an unreadable one
// E_ACCESSDENIED.
inline constexpr HRESULT kFrameCaptureNotMedia = static_cast<HRESULT>(0x80040301L);
// OpenSource: the file holds no video stream (cover pictures of audio files
// do not count).
inline constexpr HRESULT kFrameCaptureNoVideo = static_cast<HRESULT>(0x80040302L);
// OpenSource: the video stream's format has no decoder here.
inline constexpr HRESULT kFrameCaptureNoDecoder = static_cast<HRESULT>(0x80040303L);
// OpenSource: the source is not a regular file (a FIFO, a device, a socket),
// whose reads could block without end; it is refused before it is opened.
inline constexpr HRESULT kFrameCaptureNotAFile = static_cast<HRESULT>(0x80040304L);
// Run ended without a frame: nothing in the source decodes to a picture
// (samples of zeros, a header without media data, damaged frames).
inline constexpr HRESULT kFrameCaptureNoFrame = static_cast<HRESULT>(0x80040305L);
// OpenSource: the source declares more than the component takes on within
// its budget: a video stream or picture of more pixels than 8192 x 8192, or
// sample tables of more than 8 Mi samples. A picture whose size only its
// decoding tells is refused by the decoder instead, and the run ends with
// kFrameCaptureNoFrame.
inline constexpr HRESULT kFrameCaptureTooLarge = static_cast<HRESULT>(0x80040306L);
// The capture's time ran out before a frame was decoded
// (HRESULT_FROM_WIN32(ERROR_TIMEOUT)). Also what the client reports when its
// own wait ends first.
inline constexpr HRESULT kFrameCaptureTimedOut = static_cast<HRESULT>(0x800705B4L);

// ------------------------------------------------------------------ records
struct CaptureNotification;

// The notification function. The component calls it on its own thread with a
// record that is valid only during the call. Its result is not used.
typedef int32_t(CALLBACK* CaptureNotificationFunction)(CaptureNotification* notification);

// Given to SetCallback; the component keeps a copy, so the record may go
// away after the call.
struct CaptureCallback {
  CaptureNotificationFunction function;  // may be null: nothing is delivered
  void* context;                         // handed back in every notification
  BYTE reserved[16];                     // zero
};

// CaptureOpenParams::frameFit: how width and height are taken.
// The frame is exactly width x height, whatever the picture's shape.
inline constexpr DWORD kCaptureFrameExact = 0;
// width x height is a box: the frame is the largest of the picture's
// displayed shape (its pixel aspect and its turn applied) that fits the box,
// one side equal to the box's, the other at least 1 pixel. GetInfo tells the
// size delivered. Never stretched.
inline constexpr DWORD kCaptureFrameFitBox = 1;

// Given to OpenSource. Every byte not named here is zero.
struct CaptureOpenParams {
  DWORD reserved0;
  CHAR path[MAX_PATH];  // source file, UTF-8, NUL-terminated within the field
  DWORD reserved1;
  GUID videoSubtype;  // must be MEDIASUBTYPE_RGB24, the only output format
  INT width;          // frame size in pixels, both > 0, 3 * width * height < 2^31
  INT height;
  GUID audioSubtype;  // MEDIASUBTYPE_PCM, or all zero; no audio is delivered
  DWORD frameFit;     // kCaptureFrameExact (zero, as older clients leave it) or kCaptureFrameFitBox
  BYTE reserved2[136];
};

// Filled by GetInfo. The caller zeroes it and sets size to sizeof(CaptureInfo)
// (240); any other size gives E_INVALIDARG.
struct CaptureInfo {
  DWORD size;
  HRESULT lastRunResult;  // S_OK after a delivered frame; S_FALSE before any Run;
                          // the failure that ended the last Run otherwise
  INT sourceWidth;        // the video stream's own size; 0 before OpenSource
  INT sourceHeight;
  INT samplesDelivered;  // video samples delivered by the last Run (0 or 1)
  DWORD reserved0;
  LONGLONG durationInMicroseconds;   // of the source, -1 when unknown
  LONGLONG frameTimeInMicroseconds;  // when the delivered frame shows, from the start of
                                     // the source; -1 if none or unknown
  INT frameWidth;                    // the delivered frame's size; 0 when none was delivered
  INT frameHeight;
  INT displayWidth;   // the picture's shape as shown: the stream's size with its pixel
  INT displayHeight;  // aspect and turn applied; 0 before OpenSource
  BYTE reserved1[184];
};

// Kinds of notification.
inline constexpr int32_t kCaptureNotifyVideoSample = 1;

// Passed to the notification function. For kind 1 with hasSample non-zero,
// sample holds the frame: GetPointer and GetActualDataLength give its bytes
// (exactly 3 * width * height); the other methods answer E_NOTIMPL (GetSize
// gives the length). The sample is valid during the call; a callee that wants
// it longer calls AddRef and later Release.
struct CaptureNotification {
  void* context;  // CaptureCallback::context
  int32_t kind;
  int32_t hasSample;
  BYTE reserved[20];
  IMediaSample* sample;
};

// The records keep the field order of the 32-bit layout; address fields are
// pointer-sized, so on a 64-bit build the fields after them move.
static_assert(sizeof(CaptureOpenParams) == 448);
static_assert(offsetof(CaptureOpenParams, path) == 4);
static_assert(offsetof(CaptureOpenParams, videoSubtype) == 268);
static_assert(offsetof(CaptureOpenParams, width) == 284);
static_assert(offsetof(CaptureOpenParams, height) == 288);
static_assert(offsetof(CaptureOpenParams, audioSubtype) == 292);
static_assert(offsetof(CaptureOpenParams, frameFit) == 308);
static_assert(sizeof(CaptureInfo) == 240);
static_assert(offsetof(CaptureInfo, size) == 0);
static_assert(offsetof(CaptureInfo, frameWidth) == 40);
static_assert(offsetof(CaptureInfo, displayHeight) == 52);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CaptureCallback) == 24);
static_assert(offsetof(CaptureCallback, function) == 0);
static_assert(offsetof(CaptureCallback, context) == 4);
static_assert(offsetof(CaptureNotification, context) == 0);
static_assert(offsetof(CaptureNotification, kind) == 4);
static_assert(offsetof(CaptureNotification, hasSample) == 8);
static_assert(offsetof(CaptureNotification, sample) == 32);
#else
static_assert(sizeof(CaptureCallback) == 32);
static_assert(offsetof(CaptureCallback, function) == 0);
static_assert(offsetof(CaptureCallback, context) == 8);
static_assert(offsetof(CaptureNotification, context) == 0);
static_assert(offsetof(CaptureNotification, kind) == 8);
static_assert(offsetof(CaptureNotification, hasSample) == 12);
static_assert(offsetof(CaptureNotification, sample) == 40);
#endif

// ------------------------------------------------------------------ interface
// Methods in the order of their places after IUnknown's.
struct IFrameCapture : IUnknown {
  // Two places kept for the interface's layout; both answer E_NOTIMPL.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ReservedMethod1() = 0;
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ReservedMethod2() = 0;
  // Registers the notification function. E_POINTER for null; E_UNEXPECTED
  // while a Run is under way.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetCallback(const CaptureCallback* callback) = 0;
  // Opens the source and picks its video stream; the file stays open until
  // the next OpenSource or the object's release. E_POINTER, E_INVALIDARG (bad
  // size, subtype, fit or path field), E_UNEXPECTED while running, or one of the
  // open failures above.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE OpenSource(const CaptureOpenParams* params) = 0;
  // Starts the capture thread: it decodes the frame at 10 % of the duration
  // from the keyframe before it when that keyframe is at most 30 frames
  // earlier, and otherwise takes the first keyframe at or after 10 % (if it
  // starts before half the duration); the first decodable frame when the
  // duration is unknown or seeking fails. It scales and delivers one
  // sample; GetInfo tells the frame's time. S_OK; S_FALSE when a Run is
  // still under way; E_UNEXPECTED without an opened source.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  // Ends the capture thread and waits for it. When Stop returns, the
  // notification function is not running and will not be called again.
  // S_OK; S_FALSE when nothing was running.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Waits until nothing more will be delivered: S_OK when a frame was
  // delivered, S_FALSE when the run ended without one (or no Run is under
  // way); kFrameCaptureWaitPending when the time-out passed first.
  // 0xFFFFFFFF waits without a time-out.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE Wait(DWORD timeoutInMs) = 0;
  // Fills the record; E_POINTER for null, E_INVALIDARG for a wrong size field.
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetInfo(CaptureInfo* info) = 0;
};

// ------------------------------------------------------------------ versions
// {E707B9E8-2A39-4A40-9211-A49AE0927A93}
inline constexpr IID IID_IComponentVersions = {
    0xE707B9E8, 0x2A39, 0x4A40, {0x92, 0x11, 0xA4, 0x9A, 0xE0, 0x92, 0x7A, 0x93}};

// A second interface of the frame-capture object, found with QueryInterface
// (a component without it answers E_NOINTERFACE): the component's version
// and those of the libraries it runs on, as they report themselves at run
// time. A separate interface, so that IFrameCapture's table stays as it is.
struct IComponentVersions : IUnknown {
  // Writes lines "name version", each ending in a line feed, the component
  // first, then each library, NUL-terminated within capacity bytes.
  // E_POINTER for null text; HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)
  // when they do not fit, text then holding an empty string (capacity > 0).
  [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetVersions(CHAR* text, DWORD capacity) = 0;
};
