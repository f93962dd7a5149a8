#include "common/File.h"

#include <utility>

// Must be called straight after the failed call, because another system call may replace the
// thread's last error. Error 2, file not found, becomes 0x80070002.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

File::File() { (void)Reset(); }  // always S_OK

// A destructor cannot report; writers close (and check the close) first.
File::~File() { (void)Close(); }

HRESULT File::Open(const char* path, DWORD creationDisposition, DWORD desiredAccess, DWORD shareMode,
                   DWORD flagsAndAttributes, LPSECURITY_ATTRIBUTES securityAttributes) {
  // Copied before Reset empties the member: path may be this file's own Path().
  TextString requested(path, -1);
  (void)Reset();  // always S_OK
  path_ = std::move(requested);
  handle_ = CreateFileA(path_.GetText(), desiredAccess, shareMode, securityAttributes, creationDisposition,
                        flagsAndAttributes, nullptr);
  // IsOpen only compares the handle, so the error left by CreateFileA is still in place here.
  return IsOpen() ? S_OK : LastErrorResult();
}

HRESULT File::Close() {
  if (!IsOpen()) return S_FALSE;
  if (!CloseHandle(handle_)) return LastErrorResult();
  // Given up only once the system has closed it; a second Close then finds nothing open and
  // answers S_FALSE.
  handle_ = INVALID_HANDLE_VALUE;
  return S_OK;
}

HRESULT File::Reset() {
  // Reset starts afresh whatever the old handle reports.
  (void)Close();
  lastWritten_ = 0;
  lastRead_ = 0;
  path_.Assign(nullptr, -1);
  return S_OK;
}

HRESULT File::Read(void* buffer, DWORD count, DWORD* outCount, LPOVERLAPPED overlapped) {
  if (!IsOpen()) return S_FALSE;
  if (!ReadFile(handle_, buffer, count, &lastRead_, overlapped)) return LastErrorResult();
  // ReadFile reports the end of a file as a success with zero bytes, which is turned into an error
  // here. With 40 bytes left, a read of 100 succeeds with 40 and the next one gives the error. A
  // request for 0 bytes is exempt.
  if (count != 0 && lastRead_ == 0) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  if (outCount != nullptr) *outCount = lastRead_;
  return S_OK;
}

HRESULT File::Write(const void* buffer, DWORD count, DWORD* outCount, LPOVERLAPPED overlapped) {
  if (!IsOpen()) return S_FALSE;
  if (!WriteFile(handle_, buffer, count, &lastWritten_, overlapped)) return LastErrorResult();
  // Success says that the call went through; how many bytes were taken is told by this count and
  // LastWritten().
  if (outCount != nullptr) *outCount = lastWritten_;
  return S_OK;
}

HRESULT File::ReserveSpace(uint64_t size) {
  if (!IsOpen()) return S_FALSE;
  // The system's field is signed, so a larger size would turn negative in the cast.
  if (size > static_cast<uint64_t>(INT64_MAX)) return E_INVALIDARG;
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof(allocation))) {
    return LastErrorResult();
  }
  return S_OK;
}

HRESULT File::Seek(int64_t offset, uint64_t* outNewPosition, DWORD origin) {
  if (!IsOpen()) return S_FALSE;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  position.QuadPart = 0;
  // The move goes into a local first, so a failed one leaves outNewPosition unwritten. A position
  // past the end is allowed and does not lengthen the file by itself.
  if (!SetFilePointerEx(handle_, distance, &position, origin)) return LastErrorResult();
  if (outNewPosition != nullptr) *outNewPosition = static_cast<uint64_t>(position.QuadPart);
  return S_OK;
}

// A move by 0 from the current position changes nothing and reports where the file stands.
HRESULT File::Tell(uint64_t* outPosition) { return Seek(0, outPosition, FILE_CURRENT); }

HRESULT File::GetSize(uint64_t* outSize) {
  if (!IsOpen()) return S_FALSE;
  LARGE_INTEGER size;
  size.QuadPart = 0;
  if (!GetFileSizeEx(handle_, &size)) return LastErrorResult();
  if (outSize != nullptr) *outSize = static_cast<uint64_t>(size.QuadPart);
  return S_OK;
}

uint64_t File::Remaining() {
  if (!IsOpen()) return 0;
  uint64_t size = 0;
  uint64_t position = 0;
  // Compared with S_OK rather than tested with FAILED, so that S_FALSE, which sets no size, counts
  // as a failed query too.
  if (GetSize(&size) != S_OK) size = 0;
  if (Tell(&position) != S_OK) position = 0;
  return size - position;
}

bool IsSpecialFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return true;
  // Windows shows a device by its type only ("NUL", "COM1").
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  // Opened for no access: nothing can be lost by a failed close.
  (void)CloseHandle(handle);
  return type != FILE_TYPE_DISK;
}

namespace {

// The identity of the file at path, opened without asking for any access;
// false when it cannot be opened or queried.
bool QueryFileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* identity) {
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(file, identity) != FALSE;
  (void)CloseHandle(file);  // opened for no access: nothing to lose
  return known;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& first, const BY_HANDLE_FILE_INFORMATION& second) {
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

bool IsSameFile(const char* path, const char* otherPath) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!QueryFileIdentity(path, &first) || !QueryFileIdentity(otherPath, &second)) return false;
  return SameIdentity(first, second);
}

bool IsSameFile(const File& file, const File& other) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return file.IsOpen() && other.IsOpen() && GetFileInformationByHandle(file.Handle(), &first) != FALSE &&
         GetFileInformationByHandle(other.Handle(), &second) != FALSE && SameIdentity(first, second);
}

bool IsSameFile(const File& file, const char* path) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!file.IsOpen() || GetFileInformationByHandle(file.Handle(), &first) == FALSE) return false;
  return QueryFileIdentity(path, &second) && SameIdentity(first, second);
}
