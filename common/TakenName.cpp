/*
 * Reserves a name by exclusive creation, with held_ telling whether the file is still this
 * object's to delete.
 */
#include "common/TakenName.h"

#include "common/File.h"
#include "platform/InterruptCleanup.h"

TakenName::~TakenName() { Release(); }

HRESULT TakenName::Take(const std::string& path) {
  // One object tracks a single path, so an earlier name still held is deleted first.
  Release();
  File file;
  // CREATE_NEW is the one step that both checks and takes the name.
  const HRESULT created = file.Open(path.c_str(), CREATE_NEW, GENERIC_WRITE, 0);
  if (FAILED(created)) return created;
  path_ = path;
  held_ = true;
  cleanupToken_ = platform::InterruptCleanup::Register(path_.c_str());
  // If the close fails the name is still held, and the destructor deletes the file.
  return file.Close();
}

void TakenName::Keep() {
  platform::InterruptCleanup::Forget(cleanupToken_);
  cleanupToken_ = -1;
  held_ = false;
}

void TakenName::Release() {
  if (!held_) return;
  (void)DeleteFileA(path_.c_str());
  // The file is already gone; Keep only resets the state and drops the interrupt cleanup.
  Keep();
}
