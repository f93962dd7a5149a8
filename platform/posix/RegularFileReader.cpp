#include "platform/RegularFileReader.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using OpenResult = RegularFileReader::OpenResult;

OpenResult FailureOf(int error) {
  return error == ENOENT || error == ENOTDIR ? OpenResult::kNotFound : OpenResult::kAccessDenied;
}

OpenResult KindOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return OpenResult::kOpened;
  return S_ISDIR(status.st_mode) ? OpenResult::kAccessDenied : OpenResult::kNotRegular;
}

}  // namespace

RegularFileReader::~RegularFileReader() { Close(); }

void RegularFileReader::Close() {
  if (fd_ >= 0) close(fd_);  // opened for reading: nothing to lose
  fd_ = -1;
  size_ = 0;
}

RegularFileReader::OpenResult RegularFileReader::Open(const char* path) {
  Close();
  struct stat named;
  if (stat(path, &named) != 0) return FailureOf(errno);
  if (KindOf(named) != OpenResult::kOpened) return KindOf(named);
  int fd;
  do {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailureOf(errno);
  struct stat opened;
  const OpenResult kind = fstat(fd, &opened) == 0 ? KindOf(opened) : OpenResult::kAccessDenied;
  const int flags = kind == OpenResult::kOpened ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return kind == OpenResult::kOpened ? OpenResult::kAccessDenied : kind;
  }
  fd_ = fd;
  size_ = static_cast<int64_t>(opened.st_size);
  return OpenResult::kOpened;
}

int64_t RegularFileReader::Read(void* buffer, size_t size) {
  ssize_t count;
  do {
    count = read(fd_, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

int64_t RegularFileReader::Seek(int64_t offset, int whence) {
  return static_cast<int64_t>(lseek(fd_, static_cast<off_t>(offset), whence));
}

}  // namespace platform
