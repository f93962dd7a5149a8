/*
 * Checks that GetFileInformationByHandle identifies a file rather than a name: two hard links
 * report the same volume and index, while a separate file with equal content doesn't. A helper
 * opens, queries and closes each path, so the comparisons work on plain structures after the
 * handles are gone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Win32.h"
#include "tests/support/TempFolder.h"

namespace {

BY_HANDLE_FILE_INFORMATION Identity(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  // Access 0 asks for neither reading nor writing; querying the information must work without
  // either.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(GetFileInformationByHandle(file, &information));
  EXPECT_TRUE(CloseHandle(file));
  return information;
}

TEST(FileIdentityTest, LinksShareTheIdentityAndOtherFilesDoNot) {
  TempFolder folder;
  const std::string first = folder.WriteFile("first", "12345");
  // Same bytes and size as the first file, so content can't be what tells them apart.
  const std::string second = folder.WriteFile("second", "12345");
  std::filesystem::create_hard_link(first, folder / "link");
  const BY_HANDLE_FILE_INFORMATION a = Identity(first);
  const BY_HANDLE_FILE_INFORMATION link = Identity(folder / "link");
  const BY_HANDLE_FILE_INFORMATION b = Identity(second);
  EXPECT_EQ(a.dwVolumeSerialNumber, link.dwVolumeSerialNumber);
  EXPECT_EQ(a.nFileIndexLow, link.nFileIndexLow);
  EXPECT_EQ(a.nFileIndexHigh, link.nFileIndexHigh);
  EXPECT_EQ(a.nNumberOfLinks, 2u);
  EXPECT_EQ(a.nFileSizeLow, 5u);
  EXPECT_EQ(a.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(a.nFileIndexLow != b.nFileIndexLow || a.nFileIndexHigh != b.nFileIndexHigh);
}

TEST(FileIdentityTest, AnInvalidHandleFails) {
  BY_HANDLE_FILE_INFORMATION information{};
  SetLastError(0);
  EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &information));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
