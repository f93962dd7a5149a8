// The checks of the run sequence on the paths it is given.
#pragma once

// True when a directory search on path finds an entry: a folder counts, and
// so does a wildcard pattern that matches anything.
bool FileExists(const char* path);

// Whether the target can be written, probed without writing to it. A
// read-only target loses its read-only attribute; a target that did not
// exist is created and deleted again. A folder is never writable as a file.
bool CanWriteFile(const char* path);
