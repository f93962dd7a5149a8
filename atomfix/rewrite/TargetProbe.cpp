#include "atomfix/rewrite/TargetProbe.h"

#include "common/File.h"
#include "platform/Win32.h"

bool FileExists(const char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

namespace {

// One probe; *raced is set when the path appeared or went between the
// check and the open (another run probing or replacing the same target).
bool ProbeOnce(const char* path, bool* raced) {
  const bool existed = FileExists(path);
  // Opening a FIFO for writing waits for a reader, and a device is no file
  // the rewrite could put in place; both are refused before they are opened.
  if (existed && IsSpecialFile(path)) return false;
  if (existed) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      *raced = !FileExists(path);
      return false;
    }
    // Renaming a folder to itself succeeds, yet the rewrite cannot open a
    // folder as its output file: refuse it before anything else.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
      return SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
  }
  File probe;
  const HRESULT opened = probe.Open(path, existed ? OPEN_EXISTING : CREATE_NEW, GENERIC_WRITE, 0);
  if (FAILED(opened)) {
    // The other run's probe file may already be gone again.
    const bool appeared = opened == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    const bool vanished = opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *raced = existed ? vanished : appeared;
    return false;
  }
  // Nothing was written through the probe; the rewrite checks its own closes.
  (void)probe.Close();
  // The probe's own empty file; should it stay, the rewrite replaces it.
  if (!existed) (void)DeleteFileA(path);
  return true;
}

}  // namespace

bool CanWriteFile(const char* path) {
  // Two runs on one target probe it at the same moment: the one whose
  // CREATE_NEW finds the other's probe file looks again.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool raced = false;
    if (ProbeOnce(path, &raced)) return true;
    if (!raced) return false;
  }
  return false;
}
