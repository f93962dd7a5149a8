#include "atomfix/stick/SourceList.h"

#include <algorithm>

#include "atomfix/stick/StickFolders.h"
#include "common/PathText.h"
#include "platform/Win32.h"

namespace {

// Everything up to and with the last separator: what a match's name is put behind.
std::string FolderPart(const std::string& path) { return path.substr(0, FileNameStart(path.c_str())); }

std::vector<std::string> FilesMatching(const std::string& pattern) {
  std::vector<std::string> files;
  const std::string folder = FolderPart(pattern);
  ForEachEntry(pattern, [&](const WIN32_FIND_DATAA& entry) {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.push_back(folder + entry.cFileName);
  });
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
