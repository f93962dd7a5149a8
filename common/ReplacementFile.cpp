#include "common/ReplacementFile.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/MemoryBuffer.h"
#include "common/PathText.h"
#include "common/ResultCodes.h"
#include "common/TakenName.h"
#include "platform/FilePermissions.h"
#include "platform/FreeNameRename.h"
#include "platform/InterruptCleanup.h"
#include "platform/SystemConventions.h"

namespace {

// The name's part of the hidden name: leaves room for the dot, the process
// id and the serial within the 255 bytes a name may have.
constexpr int64_t kMaxNameBytesKept = 200;
// Another process (or an earlier one with the same id, killed) may hold
// the first names tried.
constexpr uint32_t kNameAttempts = 64;

std::atomic<uint32_t> nextSerial{0};

// Owns a handle opened only to ask about the file.
class QueryHandle {
 public:
  explicit QueryHandle(const char* path)
      : handle_(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
  ~QueryHandle() {
    // Opened for no access: nothing written can be lost by a failed close.
    if (IsOpen()) (void)CloseHandle(handle_);
  }
  QueryHandle(const QueryHandle&) = delete;
  QueryHandle& operator=(const QueryHandle&) = delete;
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

HRESULT ReplacementFile::Create(const char* targetPath) {
  if (targetPath == nullptr || targetPath[0] == '\0') return E_INVALIDARG;
  if (pending_) return E_UNEXPECTED;
  RETURN_IF_FAILED(ResolveTarget(targetPath));
  // The rename would put a regular file in place of a device or a folder.
  const DWORD attributes = GetFileAttributesA(targetPath_.GetText());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return E_ACCESSDENIED;
  if (IsSpecialFile(targetPath_.GetText())) return E_ACCESSDENIED;
  return CreateNewFile();
}

// A target that cannot be opened (it does not exist yet, most often) is
// taken as given.
HRESULT ReplacementFile::ResolveTarget(const char* targetPath) {
  if (targetPath_.Assign(targetPath) == nullptr) return E_OUTOFMEMORY;
  const QueryHandle target(targetPath);
  if (!target.IsOpen()) return S_OK;
  const DWORD needed =
      GetFinalPathNameByHandleA(target.Get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) return S_OK;
  MemoryBuffer resolved;
  RETURN_IF_FAILED(resolved.Resize(needed, ResizeFlags::kZeroFill));
  char* text = reinterpret_cast<char*>(resolved.Data());
  const DWORD length =
      GetFinalPathNameByHandleA(target.Get(), text, needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) return S_OK;
  if (targetPath_.Assign(text, length) == nullptr) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT ReplacementFile::ComposeNewPath(uint32_t serial) {
  const char* target = targetPath_.GetText();
  const size_t nameStart = FileNameStart(target);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%lu-%lu.new", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(serial));
  TextString name(target + nameStart, kMaxNameBytesKept);
  if (newPath_.Assign(target, static_cast<int64_t>(nameStart)) == nullptr ||
      newPath_.Append(".") == nullptr || name.IsAbsent() || newPath_.Append(name.GetText()) == nullptr ||
      newPath_.Append(suffix) == nullptr) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The cleanup is armed before the file exists, so no moment passes in which
// an interrupt would leave it behind.
HRESULT ReplacementFile::CreateNewFile() {
  HRESULT opened = E_FAIL;
  for (uint32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    RETURN_IF_FAILED(ComposeNewPath(nextSerial.fetch_add(1)));
    cleanupToken_ = platform::InterruptCleanup::Register(newPath_.GetText());
    if (cleanupToken_ < 0) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    opened = output_.Open(newPath_.GetText(), CREATE_NEW, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (SUCCEEDED(opened)) {
      pending_ = true;
      // Still empty: the target's readers and writers are the new file's
      // before any byte is in it.
      if (!platform::CopyFilePermissions(targetPath_.GetText(), output_.Handle())) {
        Discard();
        return E_ACCESSDENIED;
      }
      return S_OK;
    }
    ForgetCleanup();
    if (opened != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) break;
  }
  newPath_.Assign("");
  return opened;
}

HRESULT ReplacementFile::CloseForCommit() {
  if (!pending_) return E_UNEXPECTED;
  // A failed close can mean that written bytes never reached the disk.
  const HRESULT closed = output_.Close();
  if (FAILED(closed)) Discard();
  return closed;
}

void ReplacementFile::Committed() {
  pending_ = false;
  ForgetCleanup();
}

HRESULT ReplacementFile::Commit() {
  RETURN_IF_FAILED(CloseForCommit());
  if (!MoveFileExA(newPath_.GetText(), targetPath_.GetText(), MOVEFILE_REPLACE_EXISTING)) {
    const HRESULT moved = LastErrorResult();
    Discard();
    return moved;
  }
  Committed();
  return S_OK;
}

HRESULT ReplacementFile::CommitToFreeName(const char* path) {
  if (path == nullptr || path[0] == '\0') return E_INVALIDARG;
  RETURN_IF_FAILED(CloseForCommit());
  if (platform::MoveToFreeName(newPath_.GetText(), path)) {
    Committed();
    return S_OK;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  HRESULT moved = HRESULT_FROM_WIN32(error);
  if (error == ERROR_NOT_SUPPORTED) {
    // The empty file holds the name only for the one rename that follows.
    TakenName taken;
    moved = taken.Take(path);
    if (moved == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) return moved;
    if (SUCCEEDED(moved) && MoveFileExA(newPath_.GetText(), path, MOVEFILE_REPLACE_EXISTING)) {
      taken.Keep();
      Committed();
      return S_OK;
    }
    if (SUCCEEDED(moved)) moved = LastErrorResult();
  }
  Discard();
  return moved;
}

void ReplacementFile::Discard() {
  if (!pending_) return;
  // The file goes away whatever its close reports.
  (void)output_.Close();
  // A file that cannot be deleted stays under its hidden name; the target
  // is untouched either way, and nothing better can be done here.
  (void)DeleteFileA(newPath_.GetText());
  pending_ = false;
  ForgetCleanup();
}

void ReplacementFile::ForgetCleanup() {
  platform::InterruptCleanup::Forget(cleanupToken_);
  cleanupToken_ = -1;
}
