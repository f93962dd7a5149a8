#include "atomfix/stick/SourceList.h"

#include <algorithm>
#include <memory>

#include "atomfix/rewrite/TargetProbe.h"
#include "platform/Win32.h"

namespace {

struct SearchCloser {
  void operator()(void* search) const { (void)FindClose(static_cast<HANDLE>(search)); }
};
using ScopedSearch = std::unique_ptr<void, SearchCloser>;

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

// Everything up to and with the last separator: what a match's name is put behind.
std::string FolderPart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return path.substr(0, i);
  }
  return "";
}

std::vector<std::string> FilesMatching(const std::string& pattern) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA entry;
  const HANDLE first = FindFirstFileA(pattern.c_str(), &entry);
  if (first == INVALID_HANDLE_VALUE) return files;
  const ScopedSearch search(first);
  const std::string folder = FolderPart(pattern);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    files.push_back(folder + entry.cFileName);
  } while (FindNextFileA(first, &entry));
  // Every file system lists in an order of its own.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?", FolderPart(path).size()) != std::string::npos;
}

std::vector<std::string> ExpandSources(const std::vector<std::string>& words) {
  std::vector<std::string> sources;
  for (const std::string& word : words) {
    // A POSIX name may hold '*' itself; the file of that name is the source.
    std::vector<std::string> matches;
    if (HasWildcard(word) && GetFileAttributesA(word.c_str()) == INVALID_FILE_ATTRIBUTES) {
      matches = FilesMatching(word);
    }
    if (matches.empty()) {
      sources.push_back(word);
    } else {
      sources.insert(sources.end(), matches.begin(), matches.end());
    }
  }
  return sources;
}
