// The system's special folders (CSIDL_...), as paths for files that are
// looked for there.
#pragma once

#include "common/TextString.h"

// Appends the special folder's path, ended with a separator, to *path; leaves
// *path as it was when the folder cannot be had, so that what follows is
// then taken relative.
void AppendSpecialFolder(int specialFolder, TextString* path);
