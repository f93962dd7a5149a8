// A regular file opened for reading by the frame-capture component, which
// links no other part of this layer.
//
// The open cannot block and cannot end up on anything but a regular file: the
// name is looked at first (a device is never opened), then opened without
// waiting (a FIFO put under the name in the meantime, by a rename in a shared
// folder, would otherwise hold the open until a writer comes, for ever), and
// what was opened is looked at again through the handle; only then do reads
// block as usual. A link to a regular file is followed: what counts is the
// file the handle reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class RegularFileReader {
 public:
  enum class OpenResult {
    kOpened,
    kNotFound,      // nothing under the name, or a folder on the way is missing
    kAccessDenied,  // a folder, no right to read, or the name cannot be examined
    kNotRegular,    // a FIFO, a socket, a device
    kBadName,       // not UTF-8 where the system needs the name converted
  };

  RegularFileReader() = default;
  ~RegularFileReader();
  RegularFileReader(const RegularFileReader&) = delete;
  RegularFileReader& operator=(const RegularFileReader&) = delete;

  // path: UTF-8. Any file open before is closed first.
  OpenResult Open(const char* path);
  // The bytes read (0 at the end of the file), or -1 on an error.
  int64_t Read(void* buffer, size_t size);
  // whence: SEEK_SET, SEEK_CUR or SEEK_END. The new position, or -1.
  int64_t Seek(int64_t offset, int whence);
  // The file's size when it was opened.
  int64_t Size() const { return size_; }

 private:
  void Close();

#ifdef _WIN32
  void* handle_ = nullptr;  // owned; a HANDLE
#else
  int fd_ = -1;  // owned
#endif
  int64_t size_ = 0;
};

}  // namespace platform
