// The encoding component's interface: one plain exported call that turns a
// source (any container of the frame capture's allow list, read through the
// same reader) into an intermediate MP4 whose streams a PSP plays, copying
// the streams the caller says play already.
//
// The module is pspencoder.dll (libpspencoder.so), loaded at run time; its
// one export is PspEncodeMovie, of type PspEncodeMovieFunction.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

extern "C" {

// Called now and then with how much of the source is done, 0 to 1000.
typedef void (*PspEncodeProgress)(void* context, uint32_t permille);

struct PspEncodeSettings {
  uint32_t structBytes;    // sizeof(PspEncodeSettings)
  const char* sourcePath;  // UTF-8: the source, opened by the component itself
  const char* outputPath;  // UTF-8: the MP4 written, created or emptied
  // 1: the stream goes into the output as it is, packet for packet; 0: it is
  // decoded and encoded again. A source without sound gets silence.
  int32_t copyVideo;
  int32_t copySound;
  uint32_t boxWidth;   // the picture encoded, pixels; the shown shape is
  uint32_t boxHeight;  // kept inside it by bars
  // Another picture size, taken instead where its shape is nearer the
  // shown picture's (0: none).
  uint32_t wideBoxWidth;
  uint32_t wideBoxHeight;
  int32_t baselineProfile;  // 1: H.264 Baseline, else Main
  uint32_t videoKbit;       // the most the video's bit rate reaches
  // 1: only 15, 23.976 and 29.97 fps are kept; other rates go to the
  // nearest of them. 0: any rate up to 30 fps is kept.
  int32_t steadyRatesOnly;
  PspEncodeProgress progress;  // may be null
  void* progressContext;
};

// What became of each stream, and why a run failed: texts ended by a zero.
struct PspEncodeOutcome {
  char videoFate[200];
  char soundFate[200];
  char failure[200];
};

// S_OK with the output written whole; otherwise a failure (the output may
// be partial: the caller deletes it): the frame capture's open failures
// (FrameCaptureInterface.h: not media, no video, no decoder, not a file),
// E_INVALIDARG, E_OUTOFMEMORY, E_FAIL with outcome->failure saying why.
typedef HRESULT (*PspEncodeMovieFunction)(const PspEncodeSettings* settings, PspEncodeOutcome* outcome);

}  // extern "C"
