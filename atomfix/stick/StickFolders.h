// The stick's folders as the file system has them: paths joined, folders
// made as needed, the numbers already taken, the free space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Win32.h"

// folder, the system's separator and name; a folder that ends in a
// separator gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name);

// Makes root/relative (relative split by '/') folder by folder, the ones
// there already kept as they are. root must be a folder already:
// HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) when it is not, the system's
// error when a folder cannot be made, E_ACCESSDENIED when a file stands in
// the way. *made gets the whole path.
[[nodiscard]] HRESULT MakeStickFolder(const std::string& root, const char* relative, std::string* made);

// Calls found for each entry that the search pattern (FindFirstFileA's)
// matches; nothing when none does.
void ForEachEntry(const std::string& pattern, const std::function<void(const WIN32_FIND_DATAA&)>& found);

// True when the path names a folder.
bool IsFolder(const std::string& path);

// True when the path names anything: the name is taken.
bool NameIsTaken(const std::string& path);

// The largest number (NumberOfName) among the names in the folder; 0 when
// there is none.
uint32_t LargestNumberIn(const std::string& folder, const char* prefix, const char* videoExtension,
                         const char* thumbnailExtension);

// The bytes this user may still write on the file system of the folder.
[[nodiscard]] HRESULT FreeBytesOf(const std::string& folder, uint64_t* freeBytes);
