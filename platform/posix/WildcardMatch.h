// The file name patterns of a directory search.
#pragma once

namespace platform {

// True when `name` matches `pattern`, where `*` stands for any run of
// characters (none included) and `?` for exactly one character (one whole
// UTF-8 sequence). Every other byte, `[` and `\` included, matches only
// itself, so names such as "clip [1].mp4" need no escaping. Case-sensitive,
// as POSIX file names are; a leading dot gets no special treatment.
bool MatchesWildcard(const char* pattern, const char* name);

// True when the text holds `*` or `?`.
bool HasWildcard(const char* text);

}  // namespace platform
