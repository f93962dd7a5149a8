// How the process's memory allocator treats the blocks of a run.
#pragma once

namespace platform {

// A rewrite allocates and frees blocks of megabytes (table atoms, stream
// windows, copy buffers) one after the other. The C library on Linux gives
// each such block fresh pages from the system and returns them when it is
// freed, so the next block pays a page fault per 4 KiB again: thousands for a
// long file, several percent of its run. After this call blocks of up to
// 32 MiB come from the heap, and memory freed there is kept for the next
// block. Peak memory stays as it was; blocks larger than that are given and
// returned as before. Windows' heap keeps freed blocks already: nothing to do.
#ifdef _WIN32
inline void KeepFreedBlocksForReuse() {}
#else
void KeepFreedBlocksForReuse();
#endif

}  // namespace platform
