/*
 * Checks the file calls that work on paths, in a real temporary folder: attributes, moving,
 * deleting, creating folders and free space, and finally the copying of permissions to an open
 * file. Most tests make a call, compare its result and last error, then look at the disk through
 * POSIX or std::filesystem, so that the calls under test don't vouch for themselves. The last
 * error is read straight after the failing call, before another call can replace it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FilePermissions.h"
#include "platform/Win32.h"
#include "tests/support/TempFolder.h"

namespace {

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file type. A
// failed stat gives 0, which matches none of the literal modes expected below, so a missing file
// fails those comparisons.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The checks run as root, which ignores permission bits, so read-only
// handling is judged by the mode bits alone.
TEST(FileAttributesTest, ReadsModeBits) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  struct Case {
    mode_t mode;
    DWORD expected;
  };
  // The owner's write bit alone decides: 0200 is normal though nobody may read the file, while
  // 0444 is read-only.
  const Case cases[] = {
      {0644, FILE_ATTRIBUTE_NORMAL},
      {0200, FILE_ATTRIBUTE_NORMAL},
      {0444, FILE_ATTRIBUTE_READONLY},
      // Group and others may write, the owner may not: still read-only.
      {0466, FILE_ATTRIBUTE_READONLY},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), c.expected) << std::oct << c.mode;
  }
  EXPECT_EQ(GetFileAttributesA(folder.Path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A folder whose owner may not write still reports only the directory attribute.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
  EXPECT_EQ(GetFileAttributesA(folder.Path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // Puts back 0755, the mode that the last check expects to find untouched.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  // Nor does the attribute change a folder's bits.
  EXPECT_TRUE(SetFileAttributesA(folder.Path().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ModeOf(folder.Path()), 0755u);
}

TEST(FileAttributesTest, MissingPathsFail) {
  TempFolder folder;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFileAttributesA((folder / "absent").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The parent is missing here as well, so the code names the path, not the file.
  EXPECT_EQ(GetFileAttributesA((folder / "absent/f").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FileAttributesTest, SettingAndClearingReadOnly) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  struct Case {
    mode_t before;
    DWORD attributes;
    mode_t after;
  };
  // Setting read-only removes all three write bits, so 0664 becomes 0444. Clearing it gives back
  // only the owner's: 0444 becomes 0644, and attributes of 0 act like FILE_ATTRIBUTE_NORMAL. A
  // mode the owner can already write stays as it is (0640), and setuid survives (04755 becomes
  // 04555).
  const Case cases[] = {
      {0664, FILE_ATTRIBUTE_READONLY, 0444}, {0600, FILE_ATTRIBUTE_READONLY, 0400},
      {0444, FILE_ATTRIBUTE_NORMAL, 0644},   {0444, 0, 0644},
      {0640, FILE_ATTRIBUTE_NORMAL, 0640},   {04755, FILE_ATTRIBUTE_READONLY, 04555},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(file.c_str(), c.before), 0);
    EXPECT_TRUE(SetFileAttributesA(file.c_str(), c.attributes)) << std::oct << c.before;
    EXPECT_EQ(ModeOf(file), c.after) << std::oct << c.before;
  }
  EXPECT_FALSE(SetFileAttributesA((folder / "absent").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(MoveFileTest, RenamesButNeverReplaces) {
  TempFolder folder;
  const std::string from = folder.WriteFile("from", "moving");
  const std::string taken = folder.WriteFile("taken", "stays");
  SetLastError(ERROR_SUCCESS);
  // POSIX rename() would silently replace the target, so the move has to refuse an existing one
  // itself.
  EXPECT_FALSE(MoveFileA(from.c_str(), taken.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadWholeFile(taken), "stays");
  // Works only because the refused move left the source in place.
  EXPECT_TRUE(MoveFileA(from.c_str(), (folder / "to").c_str()));
  EXPECT_EQ(ReadWholeFile(folder / "to"), "moving");
  EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(MoveFileTest, PathToItselfSucceeds) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  EXPECT_TRUE(MoveFileA(folder.Path().c_str(), folder.Path().c_str()));
  EXPECT_TRUE(MoveFileA(file.c_str(), file.c_str()));
  // The same directory entry in another spelling: comparing the two strings wouldn't recognise it.
  EXPECT_TRUE(MoveFileA(file.c_str(), (folder.Path() + "/./f").c_str()));
  EXPECT_EQ(ReadWholeFile(file), "x");
}

TEST(MoveFileTest, OtherNamesOfTheSameFileAreNotReplaced) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  const std::string hardLink = folder / "hard";
  const std::string symbolicLink = folder / "soft";
  ASSERT_EQ(link(file.c_str(), hardLink.c_str()), 0);
  ASSERT_EQ(symlink(file.c_str(), symbolicLink.c_str()), 0);
  // Both names lead to the source file but are directory entries of their own. For two hard links
  // to one file, POSIX rename() does nothing and reports success, so "same file" alone isn't
  // enough to treat a move as one onto itself.
  for (const std::string& other : {hardLink, symbolicLink}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(MoveFileA(file.c_str(), other.c_str())) << other;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << other;
  }
  // A plain rename would have put the file in the link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(symbolicLink));
  EXPECT_EQ(ReadWholeFile(file), "x");
}

TEST(MoveFileTest, MissingSourceOrTargetFolder) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  EXPECT_FALSE(MoveFileA((folder / "absent").c_str(), (folder / "g").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The source exists, so the path error can only come from the target's folder.
  EXPECT_FALSE(MoveFileA(file.c_str(), (folder / "no-folder/g").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(DeleteFileTest, DeletesFilesOnly) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The folder is empty by now, yet it's refused rather than removed.
  EXPECT_FALSE(DeleteFileA(folder.Path().c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path()));
}

TEST(CreateDirectoryTest, MakesOneFolderAndNamesWhatIsInTheWay) {
  TempFolder folder;
  const std::string made = folder / "made";
  EXPECT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(made));
  EXPECT_FALSE(CreateDirectoryA(made.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  const std::string file = folder.WriteFile("file", "x");
  // A file in the way gives the same code as a folder does. Note the difference from MoveFileA,
  // which reports ERROR_FILE_EXISTS for a taken name.
  EXPECT_FALSE(CreateDirectoryA(file.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last component is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA((folder / "missing/made").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CreateDirectoryA(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DiskFreeSpaceTest, AgreesWithTheFileSystem) {
  TempFolder folder;
  ULARGE_INTEGER available;
  ULARGE_INTEGER total;
  ULARGE_INTEGER free;
  ASSERT_TRUE(GetDiskFreeSpaceExA(folder.Path().c_str(), &available, &total, &free));
  const std::filesystem::space_info space = std::filesystem::space(folder.Path());
  // Other processes may use up space between the two queries, so equality is asked only of the
  // capacity. The free counts are merely compared with each other.
  EXPECT_EQ(total.QuadPart, space.capacity);
  // What the caller may use can be less than what is free, as when a file system holds back a
  // reserve.
  EXPECT_LE(available.QuadPart, free.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  // Each of the three outputs may be left out.
  EXPECT_TRUE(GetDiskFreeSpaceExA(folder.Path().c_str(), nullptr, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExA((folder / "missing").c_str(), &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

// The rights go to the open file, whatever its name names by then: a file
// put under the name after the open keeps its own.
TEST(FilePermissionsTest, SetOnTheOpenFileNotByName) {
  TempFolder folder;
  const std::string original = folder.WriteFile("original", "o");
  ASSERT_EQ(chmod(original.c_str(), 0640), 0);
  const std::string created = folder / "created";
  HANDLE file = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Renaming the open file and then putting another under its old name makes the name and the
  // handle lead to different files.
  ASSERT_EQ(rename(created.c_str(), (folder / "moved").c_str()), 0);
  const std::string planted = folder.WriteFile("created", "p");
  // Differs from the original's 0640, so a change made by name would show.
  ASSERT_EQ(chmod(planted.c_str(), 0600), 0);
  EXPECT_TRUE(platform::CopyFilePermissions(original.c_str(), file));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ModeOf(folder / "moved"), 0640u);
  EXPECT_EQ(ModeOf(planted), 0600u);
}

TEST(FilePermissionsTest, MissingOriginalLeavesTheFileAndABadHandleFails) {
  TempFolder folder;
  const std::string created = folder / "created";
  HANDLE file = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const mode_t before = ModeOf(created);
  // A missing original counts as success and leaves the mode alone.
  EXPECT_TRUE(platform::CopyFilePermissions((folder / "missing").c_str(), file));
  EXPECT_EQ(ModeOf(created), before);
  EXPECT_TRUE(CloseHandle(file));
  // The original named here exists, so only the closed handle can cause the failure.
  EXPECT_FALSE(platform::CopyFilePermissions(created.c_str(), file));  // closed
}

}  // namespace
