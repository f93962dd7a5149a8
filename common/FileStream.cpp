#include "common/FileStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "common/ResultCodes.h"

namespace {

// The file layer moves at most a 32-bit count per call; larger direct
// writes go in pieces so that no byte is dropped.
constexpr uint64_t kLargestFileTransfer = 0x80000000u;

}  // namespace

ByteStreamPtr CreateFileStream(const char* path, bool forReading) {
  FileStream* stream = new (std::nothrow) FileStream();
  if (stream == nullptr) return nullptr;
  stream->Open(path, forReading);
  return ByteStreamPtr(stream);
}

ByteStreamPtr CreateReadStream(File& file) {
  FileStream* stream = new (std::nothrow) FileStream();
  if (stream == nullptr) return nullptr;
  stream->file_ = &file;
  stream->BeginWindow(true);
  return ByteStreamPtr(stream);
}

void FileStream::Open(const char* path, bool forReading) {
  // An open failure shows up in the first read or write (the file is then
  // closed, and they report it).
  if (forReading) {
    (void)file_->Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ);
  } else {
    (void)file_->Open(path, OPEN_ALWAYS, GENERIC_WRITE, 0);
  }
  BeginWindow(forReading);
}

void FileStream::BeginWindow(bool forReading) {
  windowEmpty_ = true;
  // Without the memory the stream still works: writes go straight to the file.
  // A read-mode stream starts with an empty window that its first read
  // replaces with one of exactly the bytes asked for, so the 10 MiB block
  // would only be obtained to be released again.
  if (!forReading) (void)current_->Resize(kWindowBytes, ResizeFlags::kDiscard);
  SetWindow(current_, current_->Capacity());
  readMode_ = forReading;
}

void FileStream::SetWindow(MemoryBuffer* buffer, uint64_t length) {
  cursor_.start = buffer->Data();
  cursor_.length = length;
  cursor_.end = cursor_.start + length;
  cursor_.position = cursor_.start;
}

HRESULT FileStream::Destroy() {
  delete this;
  return S_OK;
}

HRESULT FileStream::Read(uint64_t count, const uint8_t** bytes) {
  int64_t left = cursor_.end - cursor_.position;
  if (left < 0) return E_FAIL;
  if (windowEmpty_) left = 0;
  if (static_cast<uint64_t>(left) >= count) {
    if (cursor_.start == nullptr && count != 0) return E_NO_WINDOW;
    if (bytes != nullptr) *bytes = cursor_.position;
    cursor_.position += count;
    return S_OK;
  }
  // A stream whose file never opened has nothing real to deliver.
  if (!file_->IsOpen()) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  RETURN_IF_FAILED(Refill(count, static_cast<uint64_t>(left)));
  if (bytes != nullptr) *bytes = cursor_.position;
  cursor_.position = cursor_.end;
  return S_OK;
}

// What the window still holds is copied out; the rest goes straight from
// the file into destination, and the window is left empty (its block
// released), so nothing of a large block stays in the stream.
HRESULT FileStream::ReadInto(uint64_t count, uint8_t* destination, uint64_t* delivered) {
  *delivered = 0;
  if (!readMode_) return E_ACCESSDENIED;
  int64_t left = cursor_.end - cursor_.position;
  if (left < 0) return E_FAIL;
  if (windowEmpty_) left = 0;
  const uint64_t fromWindow = std::min<uint64_t>(static_cast<uint64_t>(left), count);
  if (fromWindow != 0) {
    std::memcpy(destination, cursor_.position, static_cast<size_t>(fromWindow));
    cursor_.position += fromWindow;
    *delivered = fromWindow;
  }
  if (fromWindow == count) return S_OK;
  if (!file_->IsOpen()) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  current_->Clear();
  SetWindow(current_, 0);
  windowEmpty_ = true;
  uint64_t wanted = count - fromWindow;
  while (wanted > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(wanted, kLargestFileTransfer));
    DWORD got = 0;
    RETURN_IF_FAILED(file_->Read(destination + *delivered, piece, &got));
    *delivered += got;
    if (got < piece) break;  // the end of the file
    wanted -= piece;
  }
  return S_OK;
}

// Makes the window exactly the next count bytes (fewer at the end of the
// file): the left unconsumed bytes followed by a read of the missing ones.
HRESULT FileStream::Refill(uint64_t count, uint64_t left) {
  uint64_t want = count;
  const uint64_t inFile = file_->Remaining();
  if (inFile < count - left) want = left + inFile;
  RETURN_IF_FAILED(spare_->Resize(count, ResizeFlags::kDiscard));
  if (left > 0) {
    (void)spare_->Assign(left, cursor_.position);  // fits: the resize above made room
    cursor_.position = cursor_.end;
  }
  SetWindow(spare_, want);
  current_->Clear();
  // Resize succeeded, so count - left fits a 32-bit transfer.
  const HRESULT read = file_->Read(spare_->Data() + left, static_cast<DWORD>(count - left));
  std::swap(current_, spare_);
  windowEmpty_ = false;
  return read;
}

HRESULT FileStream::Write(uint64_t count, const void* source) {
  int64_t free = cursor_.end - cursor_.position;
  if (windowEmpty_) {
    cursor_.position = cursor_.start;
    free = 0;
  }
  // A large block (a sample table of a long file) goes straight to the file
  // behind what was buffered: copying it into the window first would cost a
  // pass over its bytes and as much fresh memory, and write the same bytes.
  const bool large = count >= kDirectWriteBytes;
  if (!large && free >= 0 && static_cast<uint64_t>(free) >= count) return CopyIntoWindow(count, source);
  RETURN_IF_FAILED(Flush());
  if (!large && count <= cursor_.length) return CopyIntoWindow(count, source);
  return WriteDirect(count, source);
}

HRESULT FileStream::CopyIntoWindow(uint64_t count, const void* source) {
  if (source == nullptr) return E_INVALIDARG;
  if (cursor_.start == nullptr) return E_NO_WINDOW;
  std::memcpy(cursor_.position, source, static_cast<size_t>(count));
  cursor_.position += count;
  windowEmpty_ = false;
  return S_OK;
}

HRESULT FileStream::WriteDirect(uint64_t count, const void* source) {
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  HRESULT result = S_OK;
  for (uint64_t done = 0; done < count && result == S_OK;) {
    const uint64_t piece = count - done < kLargestFileTransfer ? count - done : kLargestFileTransfer;
    result = file_->Write(bytes + done, static_cast<DWORD>(piece));
    done += piece;
  }
  windowEmpty_ = true;
  cursor_.position = cursor_.start;
  return result;
}

HRESULT FileStream::Skip(uint64_t count) {
  if (!readMode_) return Seek(static_cast<int64_t>(count), FILE_CURRENT);
  uint64_t free = static_cast<uint64_t>(cursor_.end - cursor_.position);
  if (windowEmpty_) {
    cursor_.position = cursor_.start;
    free = 0;
  }
  if (free < count) {
    if (count - free > static_cast<uint64_t>(INT64_MAX)) return E_INVALIDARG;
    return Seek(static_cast<int64_t>(count - free), FILE_CURRENT);
  }
  if (cursor_.start == nullptr && count != 0) return E_NO_WINDOW;
  cursor_.position += count;
  return S_OK;
}

// A write-mode stream that could not write what it buffered stops there:
// moving on would leave a hole where those bytes belong and report success.
HRESULT FileStream::Seek(int64_t offset, DWORD origin) {
  const HRESULT flushed = Flush();
  if (!readMode_ && FAILED(flushed)) return flushed;
  return file_->Seek(offset, nullptr, origin);
}

HRESULT FileStream::Rewind() { return Seek(0, FILE_BEGIN); }

HRESULT FileStream::Tell(uint64_t* position) {
  uint64_t inFile = 0;
  if (file_->Tell(&inFile) != S_OK) inFile = 0;
  if (!readMode_) inFile += static_cast<uint64_t>(cursor_.position - cursor_.start);
  if (position != nullptr) *position = inFile;
  return S_OK;
}

HRESULT FileStream::WindowOffset(uint64_t* offset) {
  if (offset != nullptr) *offset = static_cast<uint64_t>(cursor_.position - cursor_.start);
  return S_OK;
}

HRESULT FileStream::GetSize(uint64_t* size) { return file_->GetSize(size); }

HRESULT FileStream::Flush() {
  const uint64_t buffered = static_cast<uint64_t>(cursor_.position - cursor_.start);
  HRESULT result = S_FALSE;
  if (file_->IsOpen()) {
    // A read-mode file takes no writes; the system would refuse them.
    result = readMode_ ? E_ACCESSDENIED : file_->Write(cursor_.start, static_cast<DWORD>(buffered));
  }
  windowEmpty_ = true;
  cursor_.position = cursor_.start;
  return result;
}

uint64_t FileStream::Remaining() {
  uint64_t size = 0;
  if (GetSize(&size) != S_OK) size = 0;
  uint64_t position = 0;
  (void)Tell(&position);  // always S_OK; 0 when the file cannot tell
  return size - position;
}

HRESULT FileStream::Prepare() { return S_OK; }

// The buffered bytes and the close can each be the first to meet a full
// disk; either failure is the stream's result (a read-mode stream has
// nothing to write, so only its close counts).
HRESULT FileStream::Close() {
  const HRESULT flushed = Flush();
  // The caller's file stays open for the caller's own reads.
  const HRESULT closed = file_ == &ownFile_ ? file_->Close() : S_OK;
  if (!readMode_ && FAILED(flushed)) return flushed;
  return FAILED(closed) ? closed : S_OK;
}
