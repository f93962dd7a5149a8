#include "atomfix/rewrite/SourceContentCopier.h"

#include <algorithm>

#include "common/ResultCodes.h"

HRESULT SourceContentCopier::FailSource(HRESULT result) {
  sourceFailed_ = true;
  return result;
}

HRESULT SourceContentCopier::Copy(const Atom& atom, TargetWriter* target) {
  if (!source_.IsOpen()) return FailSource(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  if (buffer_.Capacity() < kBufferBytes && FAILED(buffer_.Resize(kBufferBytes, ResizeFlags::kDiscard))) {
    return E_OUTOFMEMORY;
  }
  const HRESULT placed = source_.Seek(static_cast<int64_t>(atom.SourceOffset), nullptr, FILE_BEGIN);
  if (FAILED(placed)) return FailSource(placed);

  uint64_t left = atom.Size >= 8 ? atom.Size - 8 : 0;
  while (left > 0) {
    const DWORD count = static_cast<DWORD>(std::min<uint64_t>(left, kBufferBytes));
    DWORD got = 0;
    const HRESULT read = source_.Read(buffer_.Data(), count, &got);
    if (FAILED(read)) return FailSource(read);
    if (got != count) return FailSource(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    RETURN_IF_FAILED(target->Write(count, buffer_.Data()));
    left -= count;
  }
  return S_OK;
}
