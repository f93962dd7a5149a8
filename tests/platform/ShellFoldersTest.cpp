#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Win32.h"

namespace {

// The folder text, or "<failed>" when the location cannot be had.
std::string SpecialFolder(int csidl) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) {
    return "<failed>";
  }
  char path[MAX_PATH];
  const BOOL converted = SHGetPathFromIDListA(list, path);
  CoTaskMemFree(list);
  return converted == TRUE ? std::string(path) : "<failed>";
}

TEST(ShellFoldersTest, SystemFolderHoldsTheModules) {
  // The modules lie beside the programs, in the build tree as when installed.
  EXPECT_EQ(SpecialFolder(CSIDL_SYSTEM), std::filesystem::canonical(TEST_BINARY_DIR).string());
}

TEST(ShellFoldersTest, FixedFolders) {
  EXPECT_EQ(SpecialFolder(CSIDL_WINDOWS), "/usr/lib");
  EXPECT_EQ(SpecialFolder(CSIDL_PROGRAM_FILES), "/opt");
  EXPECT_EQ(SpecialFolder(CSIDL_PROGRAM_FILES_COMMON), "/usr/local/lib");
  EXPECT_EQ(SpecialFolder(0x7F), "<failed>");
}

TEST(ShellFoldersTest, UnknownFolderLeavesNoList) {
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &list), E_INVALIDARG);
  EXPECT_EQ(list, nullptr);
  char path[MAX_PATH] = {'x'};
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  EXPECT_EQ(path[0], '\0');
}

}  // namespace
