/*
 * Asks the shell for the folder's item list, converts it to a path and appends that only when both
 * steps worked.
 */
#include "common/SpecialFolder.h"

#include "platform/Win32.h"

void AppendSpecialFolder(int specialFolder, TextString* path) {
  char buffer[MAX_PATH] = {};
  LPITEMIDLIST list = nullptr;
  const HRESULT located = SHGetSpecialFolderLocation(nullptr, specialFolder, &list);
  BOOL converted = FALSE;
  if (SUCCEEDED(located) && list != nullptr) converted = SHGetPathFromIDListA(list, buffer);
  // Freed ahead of the early return so that a failed conversion does not leak the list; null is
  // accepted.
  CoTaskMemFree(list);
  if (converted != TRUE) return;
  path->Append(buffer);
  path->EnsureTrailingBackslash();
}
