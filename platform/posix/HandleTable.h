// The process-wide table behind file and search HANDLEs.
//
// A HANDLE is a serial number, never a file descriptor: numbers are handed out
// once and never again, so a second CloseHandle of the same value fails with
// ERROR_INVALID_HANDLE instead of closing whatever descriptor the system has
// reused meanwhile. Values start well above 0 and step by 4, so they can
// never be NULL or INVALID_HANDLE_VALUE. Thread-safe.
#pragma once

#include "platform/Win32.h"

namespace platform {

enum class HandleKind { kFile, kFindSearch };

struct HandleEntry {
  HandleKind kind;
  int fd;  // owned by the table entry for kFile; -1 for kFindSearch
  bool canRead;
  bool canWrite;
};

class HandleTable {
 public:
  // Registers the entry and returns its new handle; the table owns entry.fd
  // from now on. Returns nullptr only when out of memory.
  static HANDLE Add(const HandleEntry& entry);

  // Copies the entry of a live handle of the given kind into *entry.
  static bool Find(HANDLE handle, HandleKind kind, HandleEntry* entry);

  // Removes a live handle of the given kind and hands its entry (and the
  // ownership of its descriptor) to the caller.
  static bool Remove(HANDLE handle, HandleKind kind, HandleEntry* entry);
};

}  // namespace platform
