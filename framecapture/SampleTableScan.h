// The sample counts an MP4 or QuickTime file declares, read before FFmpeg
// opens it: FFmpeg sizes its index from them at once, so a table of one
// entry that declares 30 million samples in a file of 900 bytes costs
// gigabytes before the first packet is read.
#pragma once

#include "framecapture/FfmpegOwners.h"
#include "framecapture/SourceInterrupt.h"
#include "platform/Win32.h"

namespace framecapture {

// Walks the boxes of the file io reads (fileBytes long): the sample counts
// of every 'stsz', 'stz2' and 'trun' that FFmpeg would index one by one
// (uncompressed sound, constant-size samples of one tick each, it indexes by
// chunk), and the bytes constant-size samples take. Results: S_OK, also where the boxes end in a damaged tree (FFmpeg
// judges the rest); kFrameCaptureNotMedia when the declared samples need
// more bytes than the file holds (each sample takes at least one, and no
// other file is read) or the header is compressed ('cmov', whose tables
// could not be counted before it is inflated); kFrameCaptureTooLarge for
// more than kMaxSamples samples; interrupt->Reason() when it gave up. io is
// left at the file's start.
[[nodiscard]] HRESULT CheckDeclaredSamples(AVIOContext* io, int64_t fileBytes,
                                           const SourceInterrupt* interrupt);

}  // namespace framecapture
