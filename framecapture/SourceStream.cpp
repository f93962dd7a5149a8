#include "framecapture/SourceStream.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "framecapture/SourceIo.h"

namespace framecapture {

namespace {

struct StreamReader final : SourceIoReader {
  std::unique_ptr<SourceStream> stream;
  const SourceInterrupt* interrupt = nullptr;
};

int ReadStream(void* opaque, uint8_t* buffer, int size) {
  auto* reader = ReaderOf<StreamReader>(opaque);
  // As for a file: a probe that reads the whole source in one call is
  // stopped here, between the stream's reads.
  if (reader->interrupt->ShouldGiveUp()) return AVERROR_EXIT;
  if (size <= 0) return AVERROR(EINVAL);
  uint32_t got = 0;
  if (FAILED(reader->stream->Read(buffer, static_cast<uint32_t>(size), &got))) return AVERROR(EIO);
  if (got > static_cast<uint32_t>(size))
    return AVERROR(EIO);  // a stream that claims more than it had room for
  return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekStream(void* opaque, int64_t offset, int whence) {
  auto* reader = ReaderOf<StreamReader>(opaque);
  int64_t position = 0;
  if (whence & AVSEEK_SIZE) return SUCCEEDED(reader->stream->Size(&position)) ? position : AVERROR(ENOSYS);
  const int origin = whence & ~AVSEEK_FORCE;
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return AVERROR(EINVAL);
  if (FAILED(reader->stream->Seek(offset, origin, &position))) return AVERROR(EIO);
  return position;
}

}  // namespace

HRESULT OpenSourceStream(std::unique_ptr<SourceStream> stream, const SourceInterrupt* interrupt,
                         SourceIoOwner* io) {
  // A client may hand the stream over where it last read it.
  int64_t start = -1;
  const HRESULT rewound = stream->Seek(0, SEEK_SET, &start);
  if (FAILED(rewound)) return rewound;
  if (start != 0) return E_FAIL;
  std::unique_ptr<StreamReader> reader(new (std::nothrow) StreamReader);
  if (!reader) return E_OUTOFMEMORY;
  reader->stream = std::move(stream);
  reader->interrupt = interrupt;
  return MakeSourceIo(std::move(reader), &ReadStream, &SeekStream, io);
}

}  // namespace framecapture
