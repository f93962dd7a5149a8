// A new file that takes the place of its target only when it is complete.
#pragma once

#include <cstdint>

#include "common/File.h"
#include "common/TextString.h"
#include "platform/Win32.h"

// Create makes a new, empty file with a hidden name derived from the
// target's, in the target's folder, so the final rename stays on one file
// system. A target that is a symbolic link is resolved first: the new file
// goes beside the file the link points to, and that file is replaced, as
// writing through the link would have done.
//
// The caller writes the new file through Output() (open for reading and
// writing, sharing both), or closes Output() and reopens NewPath(). Commit
// closes Output(), checking the close, and renames the new file over the
// target in one step: the target is the old file or the whole new one, never
// a mixture. Until then the target is untouched; destroying the object
// without a successful Commit, a failed Commit, or an interrupt signal
// (platform/InterruptCleanup.h) deletes the new file. After SIGKILL the
// hidden file stays beside the untouched target.
//
// The new file gets the target's access rights (on POSIX its mode bits,
// and its owner when run as root) before anything is written to it, set on
// the open file, never through its name.
//
// Every handle on the new file other than Output() must be closed (and its
// close checked) by its owner before Commit. Move-only in spirit: not copied.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Fails with the system's error when the folder is missing or not
  // writable, and with E_ACCESSDENIED when the target is a folder, a FIFO,
  // a socket or a device; the target is never opened for writing.
  [[nodiscard]] HRESULT Create(const char* targetPath);
  [[nodiscard]] HRESULT Commit();
  // Closes Output() as Commit does and gives the new file the name path
  // (not the target's) only if nothing holds it, replacing nothing: a
  // killed run leaves at most the hidden file, never a file under path.
  // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when the name is taken; the new
  // file stays pending then, for another name. Where the file system cannot
  // rename without replacing, the name is taken by creating it exclusively
  // (TakenName) and the new file renamed over that empty file. Any other
  // failure deletes the new file.
  [[nodiscard]] HRESULT CommitToFreeName(const char* path);
  // Closes and deletes the new file; nothing happens when none is pending.
  void Discard();

  File& Output() { return output_; }
  // The hidden new file, and the file Commit replaces (links resolved).
  // Empty texts before Create.
  const char* NewPath() const { return newPath_.GetText(); }
  const char* TargetPath() const { return targetPath_.GetText(); }
  bool IsPending() const { return pending_; }

 private:
  [[nodiscard]] HRESULT ResolveTarget(const char* targetPath);
  [[nodiscard]] HRESULT CreateNewFile();
  [[nodiscard]] HRESULT ComposeNewPath(uint32_t serial);
  [[nodiscard]] HRESULT CloseForCommit();
  // The new file has its final name: nothing is left to delete.
  void Committed();
  void ForgetCleanup();

  TextString targetPath_;
  TextString newPath_;
  File output_;
  int cleanupToken_ = -1;
  bool pending_ = false;
};
