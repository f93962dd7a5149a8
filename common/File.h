// The one class through which both tools touch files on disk.
#pragma once

#include <cstdint>

#include "common/TextString.h"
#include "platform/Win32.h"

// Owns one Win32 file handle (closed when destroyed) and remembers the path
// last opened. Positions and sizes are 64-bit; transfer counts are 32-bit,
// as the system calls take them. Failed system calls give
// HRESULT_FROM_WIN32(GetLastError()).
//
// Every operation but Open and Reset returns S_FALSE on a closed file
// without a system call, without touching a counter or an out-parameter.
// S_FALSE is a success code: callers that only test for failure must know.
class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reset, record path, CreateFileA. A failed open leaves the file closed
  // with the new path recorded.
  [[nodiscard]] HRESULT Open(const char* path, DWORD creationDisposition, DWORD desiredAccess,
                             DWORD shareMode, DWORD flagsAndAttributes = 0,
                             LPSECURITY_ATTRIBUTES securityAttributes = nullptr);
  // S_FALSE when not open. A failed CloseHandle keeps the handle.
  [[nodiscard]] HRESULT Close();
  // Close, zero both counters, path := the (present) empty text. S_OK.
  [[nodiscard]] HRESULT Reset();

  // A short read is a success. A non-zero count that transfers nothing
  // gives 0x80070026 (end of file) and leaves outCount unwritten.
  [[nodiscard]] HRESULT Read(void* buffer, DWORD count, DWORD* outCount = nullptr,
                             LPOVERLAPPED overlapped = nullptr);
  [[nodiscard]] HRESULT Write(const void* buffer, DWORD count, DWORD* outCount = nullptr,
                              LPOVERLAPPED overlapped = nullptr);
  // Reserves the disk space of the file's first size bytes, its size left
  // as it is: a copy of known length then costs the file system less per
  // write. HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) where it cannot.
  [[nodiscard]] HRESULT ReserveSpace(uint64_t size);
  // origin: FILE_BEGIN, FILE_CURRENT or FILE_END.
  [[nodiscard]] HRESULT Seek(int64_t offset, uint64_t* outNewPosition, DWORD origin);
  [[nodiscard]] HRESULT Tell(uint64_t* outPosition);
  [[nodiscard]] HRESULT GetSize(uint64_t* outSize);
  // Size minus position; a failed query counts as 0. 0 on a closed file.
  uint64_t Remaining();

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The handle, still owned by the file; for calls on the open file itself.
  HANDLE Handle() const { return handle_; }
  DWORD LastRead() const { return lastRead_; }
  DWORD LastWritten() const { return lastWritten_; }
  const TextString& Path() const { return path_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;  // owned
  DWORD lastRead_ = 0;
  DWORD lastWritten_ = 0;
  TextString path_;
};

// The result of a failed system call, from the thread's last error.
[[nodiscard]] HRESULT LastErrorResult();

// True for a FIFO, a socket or a device (or a link to one): reading one may
// never end and writing one is no file. Asks without waiting; false for a
// regular file, a folder and a path that names nothing.
bool IsSpecialFile(const char* path);

// Whether both paths name one existing file (the same volume and file index,
// whatever path, hard link, symbolic link or "./" reaches it). False when
// either cannot be opened; otherPath is not opened when path cannot be.
// Opens nothing for writing and waits for nothing.
bool IsSameFile(const char* path, const char* otherPath);
// Whether path names the file open in file, by the same identity; false
// when file is closed or path cannot be opened.
bool IsSameFile(const File& file, const char* path);
// Whether two open files are one file; false when either is closed.
bool IsSameFile(const File& file, const File& other);
