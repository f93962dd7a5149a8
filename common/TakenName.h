// A name taken by creating the file exclusively, so that no other run and
// no file already there can have it.
#pragma once

#include <string>

#include "platform/Win32.h"

// Take creates the file exclusively (empty; it fails with
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when anything holds the name) and
// registers it for the interrupt cleanup. Until Keep, destroying the object
// deletes it again, so a failed or interrupted run leaves no empty file
// behind: only an exclusively taken name is ever deleted, never a file that
// was there before. After SIGKILL the empty file stays: this is the way to
// a free name only where the file system cannot rename without replacing
// (ReplacementFile::CommitToFreeName).
class TakenName {
 public:
  TakenName() = default;
  ~TakenName();
  TakenName(const TakenName&) = delete;
  TakenName& operator=(const TakenName&) = delete;

  [[nodiscard]] HRESULT Take(const std::string& path);
  // The file now holds what it should: it stays.
  void Keep();
  // Deletes the file now (nothing when none is held).
  void Release();

  const std::string& Path() const { return path_; }
  bool IsHeld() const { return held_; }

 private:
  std::string path_;
  int cleanupToken_ = -1;
  bool held_ = false;
};
