// The sources of a run: each -source word, a wildcard pattern replaced by
// the files it matches.
#pragma once

#include <string>
#include <vector>

// True when the last component of the path holds '*' or '?'.
bool HasWildcard(const std::string& path);

// The words in order; a word with a wildcard (HasWildcard) that names no
// file by itself becomes the files (not folders) it matches, in the order
// of their names, each with the word's folder in front. A pattern that
// matches nothing stays as it is, so that its run says the file is not
// there.
std::vector<std::string> ExpandSources(const std::vector<std::string>& words);
