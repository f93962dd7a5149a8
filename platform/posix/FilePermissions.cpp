// Mode bits (and owner) carried over to a replacement file.
#include "platform/FilePermissions.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/HandleTable.h"

namespace platform {

bool CopyFilePermissions(const char* from, HANDLE to) {
  HandleEntry entry;
  if (from == nullptr || !HandleTable::Find(to, HandleKind::kFile, &entry)) return false;
  struct stat original;
  if (stat(from, &original) != 0) return errno == ENOENT;
  // Only root may give a file away; anyone else's new file stays theirs.
  // The mode comes last, since a change of owner clears set-id bits.
  if (geteuid() == 0 && fchown(entry.fd, original.st_uid, original.st_gid) != 0) return false;
  return fchmod(entry.fd, original.st_mode & 07777) == 0;
}

}  // namespace platform
