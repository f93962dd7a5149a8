#include "platform/ProcessMemory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void KeepFreedBlocksForReuse() {
#ifdef __GLIBC__
  // 32 MiB is the largest threshold the library takes on 64-bit systems.
  // Failing settings leave the defaults, which are only slower.
  (void)mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  (void)mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace platform
