// A source's container opened for demuxing, by the one reader and settings
// every client of the component's sources uses: the file opened by the
// component itself (SourceFile.h) or bytes handed in (SourceStream.h), the
// demuxer chosen from the allow list with the probe's budgets
// (SourceFormats.h), every further open refused, every read asking the
// interrupt.
#pragma once

#include "framecapture/FfmpegOwners.h"
#include "framecapture/SourceInterrupt.h"
#include "platform/Win32.h"

namespace framecapture {

// Opens the container that *io reads (owned by the format from then on, also
// when this fails). path (UTF-8, may be empty) only helps the probe by its
// extension; nothing is opened by it. MP4 and QuickTime sample tables out of
// proportion to the file are refused before FFmpeg indexes them. Results:
// S_OK with *format set, kFrameCaptureNotMedia, kFrameCaptureTooLarge,
// E_ACCESSDENIED, E_OUTOFMEMORY, or interrupt->Reason() when the open gave up.
[[nodiscard]] HRESULT OpenSourceContainer(SourceIoOwner io, const char* path,
                                          const SourceInterrupt* interrupt, FormatContextOwner* format);
// The same for the regular file at path (UTF-8), with the failures of
// OpenSourceFile too.
[[nodiscard]] HRESULT OpenSourceContainer(const char* path, const SourceInterrupt* interrupt,
                                          FormatContextOwner* format);

}  // namespace framecapture
