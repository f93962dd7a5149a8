/*
 * Opens a file named in UTF-8 for reading at any offset and turns away directories, devices and
 * pipes. Open makes the name absolute UTF-16, checks its attributes before opening it and checks
 * the handle again afterwards, since the name may lead elsewhere by then. Only a handle that
 * passes both checks is kept, along with its size. Read and Seek then work on that handle and
 * share its one file position.
 */
#include "platform/RegularFileReader.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace platform {

namespace {

using OpenResult = RegularFileReader::OpenResult;

// Every error but the two "not found" ones, a sharing violation for instance, counts as access
// denied.
OpenResult FailureOf(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenResult::kNotFound
                                                                        : OpenResult::kAccessDenied;
}

// UTF-16 of a UTF-8 name; false for bytes that are no UTF-8.
bool WideName(const char* path, std::wstring* wide) {
  // The length -1 makes the count include the terminating zero, so even an empty name gives 1 and
  // 0 means failure.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0) return false;
  wide->assign(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide->data(), units) != units)
    return false;
  wide->pop_back();  // the terminating zero
  return true;
}

// A plain path is limited to MAX_PATH units, also where a relative path
// becomes one as long once the current folder is put before it; the
// extended form has no such limit.
std::wstring SystemPath(const std::wstring& path) {
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return path;
  std::wstring full(units, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
  // The first call counts the terminating zero and the second does not, so success gives units -
  // 1. A larger result means the full path grew in between, and the name is then used as given.
  if (written == 0 || written >= units) return path;
  full.resize(written);
  if (full.size() < MAX_PATH || full.rfind(L"\\\\?\\", 0) == 0) return full;
  // \\server\share\a becomes \\?\UNC\server\share\a: the prefix takes the place of the two leading
  // backslashes.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

RegularFileReader::~RegularFileReader() { Close(); }

void RegularFileReader::Close() {
  if (handle_ != nullptr) CloseHandle(handle_);  // opened for reading: nothing to lose
  handle_ = nullptr;
  size_ = 0;
}

RegularFileReader::OpenResult RegularFileReader::Open(const char* path) {
  Close();
  std::wstring wide;
  if (!WideName(path, &wide)) return OpenResult::kBadName;
  const std::wstring name = SystemPath(wide);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailureOf(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OpenResult::kAccessDenied;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return OpenResult::kNotRegular;
  HANDLE handle =
      CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailureOf(GetLastError());
  BY_HANDLE_FILE_INFORMATION information;
  OpenResult kind = OpenResult::kOpened;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    kind = OpenResult::kNotRegular;  // a pipe or a device put under the name
  } else if (!GetFileInformationByHandle(handle, &information)) {
    kind = OpenResult::kAccessDenied;
  } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = OpenResult::kAccessDenied;
  }
  if (kind != OpenResult::kOpened) {
    CloseHandle(handle);
    return kind;
  }
  handle_ = handle;
  // The size as it was at opening; later growth does not change it.
  size_ = static_cast<int64_t>((uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
  return OpenResult::kOpened;
}

int64_t RegularFileReader::Read(void* buffer, size_t size) {
  DWORD read = 0;
  // One call reads at most 1 GiB, so a count below size does not mean the end of the file.
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handle_, buffer, wanted, &read, nullptr)) return -1;
  return read;
}

int64_t RegularFileReader::Seek(int64_t offset, int whence) {
  // Any whence other than SEEK_SET and SEEK_CUR counts from the end.
  const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle_, distance, &position, method)) return -1;
  return position.QuadPart;
}

}  // namespace platform
