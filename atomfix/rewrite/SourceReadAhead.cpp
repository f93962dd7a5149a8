#include "atomfix/rewrite/SourceReadAhead.h"

#include <algorithm>

#include "common/ResultCodes.h"

HRESULT SourceReadAhead::Begin() {
  position_ = UINT64_MAX;
  return source_.GetSize(&sourceSize_);
}

HRESULT SourceReadAhead::MoveTo(uint64_t offset) {
  if (offset == position_) return S_OK;
  position_ = UINT64_MAX;
  RETURN_IF_FAILED(source_.Seek(static_cast<int64_t>(offset), nullptr, FILE_BEGIN));
  position_ = offset;
  return S_OK;
}

HRESULT SourceReadAhead::ReadAt(uint64_t offset, uint8_t* destination, uint32_t count) {
  RETURN_IF_FAILED(CheckInside(offset, count));
  if (count == 0) return S_OK;
  RETURN_IF_FAILED(MoveTo(offset));
  DWORD read = 0;
  const HRESULT result = source_.Read(destination, count, &read);
  if (FAILED(result) || read != count) {
    position_ = UINT64_MAX;
    // The size was checked: a source that ends early has changed under the copy.
    if (result == HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) || SUCCEEDED(result)) return kAtomfixMalformedInput;
    return result;
  }
  position_ += count;
  return S_OK;
}

// The fill that ends now paid for its read-ahead when it saved reads and
// the bytes nobody used cost less than those reads: the next fill reads
// twice as far then, and half as far otherwise, or just the chunk once that
// is less than the least read-ahead. A fill of the chunk alone tells
// nothing, so after a number of them the next fill tries again.
void SourceReadAhead::AdjustReadAhead(Window& window) {
  if (window.filled == 0) return;
  const uint64_t unused = window.servedBytes >= window.filled ? 0 : window.filled - window.servedBytes;
  const uint64_t savedReads = window.servedChunks > 0 ? window.servedChunks - 1 : 0;
  if (window.readAhead == 0) {
    if (++window.fillsWithout >= kFillsBetweenTrials) {
      window.fillsWithout = 0;
      window.readAhead = kLeastReadAhead;
    }
  } else if (savedReads > 0 && unused <= savedReads * kUnusedBytesPerSavedRead) {
    window.readAhead = std::min(window.readAhead * 2, kWindowBytes);
  } else {
    window.readAhead = window.readAhead / 2 >= kLeastReadAhead ? window.readAhead / 2 : 0;
  }
}

HRESULT SourceReadAhead::Fill(Window& window, uint64_t offset, uint32_t count) {
  AdjustReadAhead(window);
  window.filled = 0;
  if (FAILED(window.bytes.Resize(kWindowBytes, ResizeFlags::kDiscard))) return E_OUTOFMEMORY;
  const uint32_t length =
      static_cast<uint32_t>(std::min<uint64_t>(std::max(count, window.readAhead), sourceSize_ - offset));
  RETURN_IF_FAILED(ReadAt(offset, window.bytes.Data(), length));
  window.offset = offset;
  window.filled = length;
  window.servedBytes = 0;
  window.servedChunks = 0;
  return S_OK;
}

// No window holds the bytes: the one used longest ago is filled with them,
// unless it holds the pair's other chunk.
HRESULT SourceReadAhead::FetchAnew(uint64_t offset, uint32_t count, const uint8_t** bytes) {
  if (count > kWindowBytes) return E_INVALIDARG;
  RETURN_IF_FAILED(CheckInside(offset, count));
  Window* serving = nullptr;
  for (Window& window : windows_) {
    if (!window.servesPair && (serving == nullptr || window.lastUse < serving->lastUse)) serving = &window;
  }
  if (serving == nullptr) return E_UNEXPECTED;  // more than two chunks in one pair
  RETURN_IF_FAILED(Fill(*serving, offset, count));
  *bytes = Serve(*serving, offset, count);
  return S_OK;
}
