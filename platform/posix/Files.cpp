// File handles over open(2) descriptors.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/ErrnoMapping.h"
#include "platform/posix/FaultPoints.h"
#include "platform/posix/HandleTable.h"

using platform::Fail;
using platform::FailFromErrno;
using platform::HandleEntry;
using platform::HandleKind;
using platform::HandleTable;

namespace {

bool OpenFlagsFromDisposition(DWORD creationDisposition, int* flags) {
  switch (creationDisposition) {
    case CREATE_NEW:
      *flags = O_CREAT | O_EXCL;
      return true;
    case CREATE_ALWAYS:
      *flags = O_CREAT | O_TRUNC;
      return true;
    case OPEN_EXISTING:
      *flags = 0;
      return true;
    case OPEN_ALWAYS:
      *flags = O_CREAT;
      return true;
    case TRUNCATE_EXISTING:
      *flags = O_TRUNC;
      return true;
    default:
      return false;
  }
}

// No access bits at all (an attribute query on Windows) opens for reading.
int OpenFlagsFromAccess(DWORD desiredAccess) {
  const bool read = (desiredAccess & GENERIC_READ) != 0;
  const bool write = (desiredAccess & GENERIC_WRITE) != 0;
  if (read && write) return O_RDWR;
  if (write) return O_WRONLY;
  return O_RDONLY;
}

bool IsFolderDescriptor(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

bool FindFile(HANDLE file, HandleEntry* entry) {
  if (HandleTable::Find(file, HandleKind::kFile, entry)) return true;
  Fail(ERROR_INVALID_HANDLE);
  return false;
}

enum class Direction { kRead, kWrite };

// The checks ReadFile and WriteFile share. The transferred count starts at 0
// so that it is right for every failure. Only synchronous I/O exists here: an
// OVERLAPPED would carry a file offset that these calls would silently ignore.
bool BeginTransfer(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD transferred, LPOVERLAPPED overlapped,
                   Direction direction, int* fd) {
  if (transferred != nullptr) *transferred = 0;
  HandleEntry entry;
  if (!FindFile(file, &entry)) return false;
  if (overlapped != nullptr || (buffer == nullptr && count != 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!(direction == Direction::kRead ? entry.canRead : entry.canWrite)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  *fd = entry.fd;
  return true;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                          LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                          DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  int flags = 0;
  if (fileName == nullptr || !OpenFlagsFromDisposition(creationDisposition, &flags)) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  flags |= OpenFlagsFromAccess(desiredAccess) | O_CLOEXEC;
  int fd;
  // Opening a FIFO blocks until its other end is opened, possibly forever;
  // non-blocking, the open returns at once (a FIFO without a reader refuses
  // a writer with ENXIO) and the caller can ask GetFileType what it got.
  do {
    fd = open(fileName, flags | O_NONBLOCK, 0666);  // the umask takes its bits off
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    platform::FailFromErrnoForPath(errno, fileName);
    return INVALID_HANDLE_VALUE;
  }
  // Reads and writes block as they do on Windows.
  const int statusFlags = fcntl(fd, F_GETFL);
  if (statusFlags < 0 || fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    FailFromErrno(error);
    return INVALID_HANDLE_VALUE;
  }
  if (IsFolderDescriptor(fd)) {
    close(fd);
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HandleEntry entry{HandleKind::kFile, fd, (flags & O_ACCMODE) != O_WRONLY,
                          (flags & O_ACCMODE) != O_RDONLY};
  const HANDLE handle = HandleTable::Add(entry);
  if (handle == nullptr) {
    close(fd);
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
  int fd = -1;
  if (!BeginTransfer(file, buffer, bytesToRead, bytesRead, overlapped, Direction::kRead, &fd)) {
    return FALSE;
  }
  DWORD injected = ERROR_SUCCESS;
  if (platform::ShouldFail(platform::FaultPoint::kRead, &injected)) return Fail(injected);
  ssize_t count;
  do {
    count = read(fd, buffer, bytesToRead);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return FailFromErrno(errno);
  if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(count);
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
  int fd = -1;
  if (!BeginTransfer(file, buffer, bytesToWrite, bytesWritten, overlapped, Direction::kWrite, &fd)) {
    return FALSE;
  }
  DWORD injected = ERROR_SUCCESS;
  if (platform::ShouldFail(platform::FaultPoint::kWrite, &injected)) return Fail(injected);
  const char* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  // A file takes every byte or reports why not: a short write is continued,
  // so callers never mistake a full disk for success.
  while (done < bytesToWrite) {
    const ssize_t count = write(fd, bytes + done, bytesToWrite - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (bytesWritten != nullptr) *bytesWritten = done;
      return FailFromErrno(count == 0 ? ENOSPC : errno);
    }
    done += static_cast<DWORD>(count);
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  HandleEntry entry;
  if (!HandleTable::Remove(object, HandleKind::kFile, &entry)) return Fail(ERROR_INVALID_HANDLE);
  // Linux releases the descriptor even when close reports an error, so the
  // handle is gone either way; EINTR loses no data, EIO (a write-back that
  // failed) is reported.
  if (close(entry.fd) != 0 && errno != EINTR) return FailFromErrno(errno);
  DWORD injected = ERROR_SUCCESS;
  if (platform::ShouldFail(platform::FaultPoint::kClose, &injected)) return Fail(injected);
  return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                             DWORD moveMethod) {
  HandleEntry entry;
  if (!FindFile(file, &entry)) return FALSE;
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  DWORD injected = ERROR_SUCCESS;
  if (platform::ShouldFail(platform::FaultPoint::kSeek, &injected)) return Fail(injected);
  // lseek refuses a position before the start with EINVAL, which maps to
  // ERROR_INVALID_PARAMETER, and leaves the position where it was.
  const off_t position = lseek(entry.fd, static_cast<off_t>(distance.QuadPart), whence);
  if (position < 0) return FailFromErrno(errno);
  if (newPosition != nullptr) newPosition->QuadPart = position;
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  HandleEntry entry;
  if (!FindFile(file, &entry)) return FALSE;
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info;
  if (fstat(entry.fd, &info) != 0) return FailFromErrno(errno);
  size->QuadPart = info.st_size;
  return TRUE;
}

BOOL WINAPI SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                       DWORD infoSize) {
  HandleEntry entry;
  if (!FindFile(file, &entry)) return FALSE;
  if (infoClass != FileAllocationInfo || info == nullptr || infoSize < sizeof(FILE_ALLOCATION_INFO)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const LONGLONG size = static_cast<const FILE_ALLOCATION_INFO*>(info)->AllocationSize.QuadPart;
  if (size < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (!entry.canWrite) return Fail(ERROR_ACCESS_DENIED);
  // Reserving space fails as a write does, when the disk is full.
  DWORD injected = ERROR_SUCCESS;
  if (platform::ShouldFail(platform::FaultPoint::kWrite, &injected)) return Fail(injected);
  if (size == 0) return TRUE;
#ifdef __linux__
  int result;
  do {
    result = fallocate(entry.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? TRUE : FailFromErrno(errno);
#else
  return Fail(ERROR_NOT_SUPPORTED);
#endif
}

DWORD WINAPI GetFileType(HANDLE file) {
  HandleEntry entry;
  if (!FindFile(file, &entry)) return FILE_TYPE_UNKNOWN;
  struct stat info;
  if (fstat(entry.fd, &info) != 0) {
    FailFromErrno(errno);
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(info.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  return FILE_TYPE_UNKNOWN;
}
