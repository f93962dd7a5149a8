// atomfix -reencode: the streams of the source that a PSP cannot play are
// decoded and encoded again by the encoding component into an intermediate
// MP4 beside the target, the rest copied; that file then takes the rewrite's
// PSP layout, and the result is judged before it replaces the target.
#pragma once

#include "atomfix/MovieFile.h"
#include "atomfix/options/AtomfixCommandLine.h"
#include "platform/Win32.h"

// S_FALSE when every stream of the source (an MP4) plays already: nothing
// is encoded and the caller rewrites the source as it would without the
// option. Otherwise the run's result, the target written whole or left as
// it was. movie carries the options and gets the intermediate file.
[[nodiscard]] HRESULT ReencodeForPsp(MovieFile& movie, const AtomfixCommandLine& commandLine);
