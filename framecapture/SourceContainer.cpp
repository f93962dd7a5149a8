#include "framecapture/SourceContainer.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/SampleTableScan.h"
#include "framecapture/SourceFile.h"
#include "framecapture/SourceFormats.h"
#include "framecapture/SourceLimits.h"

extern "C" {
#include <libavutil/avstring.h>
}

namespace framecapture {

namespace {

[[nodiscard]] HRESULT OpenFailure(int error) {
  if (error == AVERROR(ENOENT)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (error == AVERROR(EACCES) || error == AVERROR(EISDIR)) return E_ACCESSDENIED;
  if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  return kFrameCaptureNotMedia;
}

// FFmpeg's allocations are capped once for the process: whatever a decoder
// or demuxer would size from a file, no single block passes the cap.
void CapLibraryAllocations() {
  static std::once_flag capped;
  std::call_once(capped, [] { av_max_alloc(kMaxAllocationBytes); });
}

bool IsQuickTimeFamily(const AVInputFormat* format) { return av_match_list("mov", format->name, ',') > 0; }

}  // namespace

HRESULT OpenSourceContainer(SourceIoOwner io, const char* path, const SourceInterrupt* interrupt,
                            FormatContextOwner* format) {
  CapLibraryAllocations();
  // The path is only a name here (its extension helps the probe); nothing
  // is opened by it. The container is known before FFmpeg indexes anything,
  // so that tables out of proportion to the file are refused first.
  const AVInputFormat* container = ProbeSourceFormat(io.get(), path);
  if (container == nullptr) return interrupt->ShouldGiveUp() ? interrupt->Reason() : kFrameCaptureNotMedia;
  if (IsQuickTimeFamily(container)) {
    const HRESULT tables = CheckDeclaredSamples(io.get(), avio_size(io.get()), interrupt);
    if (FAILED(tables)) return tables;
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) return E_OUTOFMEMORY;
  opened->interrupt_callback.callback = &SourceInterrupt::Callback;
  opened->interrupt_callback.opaque = const_cast<SourceInterrupt*>(interrupt);
  // The demuxer reads the one source handed in; a playlist, a reference or
  // a pattern that names another file gets no file.
  opened->pb = io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  opened->io_open = RefuseFurtherOpens;
  AVDictionary* settings = SourceOpenSettings();
  if (settings == nullptr) {
    avformat_free_context(opened);
    return E_OUTOFMEMORY;
  }
  const int error = avformat_open_input(&opened, path, container, &settings);  // frees on failure
  av_dict_free(&settings);
  if (error < 0) return interrupt->ShouldGiveUp() ? interrupt->Reason() : OpenFailure(error);
  format->reset(opened);
  (void)io.release();  // released with the format context
  return S_OK;
}

HRESULT OpenSourceContainer(const char* path, const SourceInterrupt* interrupt, FormatContextOwner* format) {
  SourceIoOwner io;
  const HRESULT file = OpenSourceFile(path, interrupt, &io);
  if (FAILED(file)) return file;
  return OpenSourceContainer(std::move(io), path, interrupt, format);
}

}  // namespace framecapture
