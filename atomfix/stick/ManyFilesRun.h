// A run over many files, or onto a stick: each source in turn with its
// report and its own result line, then a line that sums them up.
#pragma once

#include "atomfix/options/AtomfixCommandLine.h"
#include "platform/Win32.h"

// True for what the single run does not do: -stick, more than one -source
// word, or a wildcard pattern.
bool IsManyFilesRun(const AtomfixCommandLine& commandLine);

// Judges each source, writes it into the -target folder (under its own file
// name) or puts it on the -stick. A failing source does not stop the ones
// after it. The last line sums up ("3 of 4 videos written"; without a
// target or stick "3 of 4 sources compatible"). Returns the worst result:
// the first of those with the largest POSIX exit status (PosixExitStatusOf:
// 0 success, 1 incompatible or refused as unplayable, 2 invalid arguments,
// ... 8 any other failure), so the exit status is the worst of the sources'.
[[nodiscard]] HRESULT RunManyFiles(const AtomfixCommandLine& commandLine);
