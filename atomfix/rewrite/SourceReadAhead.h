// Checked reads of the source for the sample copy: direct reads, and runs
// of small chunks served from two read-ahead windows.
#pragma once

#include <cstdint>

#include "common/File.h"
#include "common/MemoryBuffer.h"
#include "common/ResultCodes.h"
#include "platform/Win32.h"

// Every read is checked against the source's size, learned once at Begin:
// bytes that lie outside the source, or a read that delivers fewer bytes
// than asked for, give 0x80420065 (malformed input); other read and seek
// failures pass on as the file reports them.
//
// A file made by a muxer holds many small chunks of both tracks side by
// side, and the copy visits them in pairs (one video, one sound chunk) whose
// two positions may drift far apart over a long file. Each of the two
// windows follows one of those positions, so a pair's chunks are both in
// memory while their samples are interleaved. A window reads ahead only as
// far as pays: when a fill served few chunks for the bytes it read (small
// chunks far apart, between large samples read directly), the next fill of
// that window reads less, down to the chunk alone, and now and then tries
// a short read-ahead again.
class SourceReadAhead {
 public:
  static constexpr uint32_t kWindowBytes = 1024 * 1024;
  static constexpr uint32_t kLeastReadAhead = 64 * 1024;
  // A fill may read this many bytes that nobody uses for each read it saves.
  static constexpr uint32_t kUnusedBytesPerSavedRead = 8 * 1024;
  // Fills of the chunk alone before a window tries reading ahead again.
  static constexpr uint32_t kFillsBetweenTrials = 16;

  explicit SourceReadAhead(File& source) : source_(source) {}
  SourceReadAhead(const SourceReadAhead&) = delete;
  SourceReadAhead& operator=(const SourceReadAhead&) = delete;

  // Learns the source's size.
  [[nodiscard]] HRESULT Begin();
  // Reads count bytes at offset straight into destination.
  [[nodiscard]] HRESULT ReadAt(uint64_t offset, uint8_t* destination, uint32_t count);

  // A new pair of chunks begins: the windows that served the chunks of the
  // previous pair may be refilled again.
  void BeginPair() {
    for (Window& window : windows_) window.servesPair = false;
  }
  // A window holds the count bytes at offset: Fetch of them reads nothing.
  bool Holds(uint64_t offset, uint32_t count) const {
    return windows_[0].Holds(offset, count) || windows_[1].Holds(offset, count);
  }
  // *bytes points at the count bytes at offset (count at most kWindowBytes),
  // in a window that stays as it is until the next BeginPair. E_OUTOFMEMORY
  // when the window cannot be allocated. Inline where a window holds them:
  // a long file stages hundreds of thousands of chunks, nearly all so.
  [[nodiscard]] HRESULT Fetch(uint64_t offset, uint32_t count, const uint8_t** bytes) {
    Window* holding = windows_[1].Holds(offset, count)   ? &windows_[1]
                      : windows_[0].Holds(offset, count) ? &windows_[0]
                                                         : nullptr;
    if (holding == nullptr) return FetchAnew(offset, count, bytes);
    *bytes = Serve(*holding, offset, count);
    return S_OK;
  }

 private:
  struct Window {
    MemoryBuffer bytes;
    uint64_t offset = 0;  // of bytes.Data()[0] in the source
    uint32_t filled = 0;
    uint32_t readAhead = kLeastReadAhead;  // how much the next fill reads; 0: the chunk alone
    uint32_t fillsWithout = 0;             // fills of the chunk alone since the last trial
    uint64_t servedBytes = 0;              // of the current fill
    uint32_t servedChunks = 0;
    uint64_t lastUse = 0;
    bool servesPair = false;

    bool Holds(uint64_t at, uint32_t count) const {
      return at >= offset && at - offset <= filled && count <= filled - (at - offset);
    }
  };

  [[nodiscard]] HRESULT FetchAnew(uint64_t offset, uint32_t count, const uint8_t** bytes);
  const uint8_t* Serve(Window& window, uint64_t offset, uint32_t count) {
    window.servesPair = true;
    window.lastUse = ++uses_;
    window.servedBytes += count;
    ++window.servedChunks;
    return window.bytes.Data() + (offset - window.offset);
  }
  [[nodiscard]] HRESULT CheckInside(uint64_t offset, uint64_t count) const {
    return offset > sourceSize_ || count > sourceSize_ - offset ? kAtomfixMalformedInput : S_OK;
  }
  [[nodiscard]] HRESULT MoveTo(uint64_t offset);
  [[nodiscard]] HRESULT Fill(Window& window, uint64_t offset, uint32_t count);
  static void AdjustReadAhead(Window& window);

  File& source_;
  uint64_t sourceSize_ = 0;
  // The source's file position; UINT64_MAX when unknown (after a failure).
  uint64_t position_ = UINT64_MAX;
  Window windows_[2];
  uint64_t uses_ = 0;
};
