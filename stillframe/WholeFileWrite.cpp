/*
 * Creates, writes and commits a ReplacementFile in that order, each step running only if the one
 * before it succeeded.
 */
#include "stillframe/WholeFileWrite.h"

#include "common/ReplacementFile.h"

HRESULT WriteWholeFile(const char* target, const BYTE* data, uint32_t size) {
  ReplacementFile replacement;
  HRESULT result = replacement.Create(target);
  if (SUCCEEDED(result)) result = replacement.Output().Write(data, static_cast<DWORD>(size));
  if (SUCCEEDED(result)) result = replacement.Commit();
  // Turns other success codes, such as S_FALSE, into S_OK.
  return FAILED(result) ? result : S_OK;
}
