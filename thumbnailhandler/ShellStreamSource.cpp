/*
 * Adapts a COM IStream to the frame capture's SourceStream. Calls go straight to the stream with
 * no buffer in between, so Read and Seek work on the stream's own position. A failure is passed on
 * as it came, and the caller's output is written only on success.
 */
#include "thumbnailhandler/ShellStreamSource.h"

#include <cstdio>

namespace thumbnailhandler {

namespace {

constexpr ULONGLONG kLargestPosition = 0x7FFFFFFFFFFFFFFFull;

}  // namespace

ShellStreamSource::ShellStreamSource(IStream* stream) : stream_(stream) { stream_->AddRef(); }

ShellStreamSource::~ShellStreamSource() { stream_->Release(); }

HRESULT ShellStreamSource::Read(uint8_t* buffer, uint32_t size, uint32_t* read) {
  ULONG got = 0;
  // S_FALSE: fewer bytes than asked, the end of the stream.
  const HRESULT result = stream_->Read(buffer, size, &got);
  if (FAILED(result)) return result;
  *read = got;
  // S_FALSE is folded into S_OK, so the end of the stream shows only in *read being less than
  // size.
  return S_OK;
}

HRESULT ShellStreamSource::Seek(int64_t offset, int origin, int64_t* position) {
  DWORD from;
  switch (origin) {
    case SEEK_SET:
      from = STREAM_SEEK_SET;
      break;
    case SEEK_CUR:
      from = STREAM_SEEK_CUR;
      break;
    case SEEK_END:
      from = STREAM_SEEK_END;
      break;
    default:
      return E_INVALIDARG;
  }
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER now{};
  const HRESULT result = stream_->Seek(move, from, &now);
  if (FAILED(result)) return result;
  // IStream counts unsigned, the caller signed: a larger value would turn negative in the cast.
  if (now.QuadPart > kLargestPosition) return E_FAIL;
  *position = static_cast<int64_t>(now.QuadPart);
  return S_OK;
}

HRESULT ShellStreamSource::Size(int64_t* bytes) {
  STATSTG status{};
  // Without the name there is no string for this method to free.
  const HRESULT result = stream_->Stat(&status, STATFLAG_NONAME);
  if (FAILED(result)) return result;
  if (status.cbSize.QuadPart > kLargestPosition) return E_FAIL;
  *bytes = static_cast<int64_t>(status.cbSize.QuadPart);
  return S_OK;
}

}  // namespace thumbnailhandler
