/*
 * Checks how errno values become Win32 error codes and how the last error is kept. One table of
 * rows drives two parameterised tests: the plain mapping, and the failing helper that also stores
 * the mapped code. Separate tests cover ENOENT, whose code depends on the path, and the last error
 * of each thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/Win32.h"
#include "platform/posix/ErrnoMapping.h"
#include "tests/support/TempFolder.h"

namespace {

struct ErrnoCase {
  const char* name;
  int errnoValue;
  DWORD expected;
};
// gtest calls this to show a failing row by its name instead of dumping the bytes of the struct.
void PrintTo(const ErrnoCase& row, std::ostream* out) { *out << row.name; }

const ErrnoCase kErrnoCases[] = {
    {"ENOENT", ENOENT, ERROR_FILE_NOT_FOUND},
    {"ENOTDIR", ENOTDIR, ERROR_PATH_NOT_FOUND},
    {"EMFILE", EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {"EACCES", EACCES, ERROR_ACCESS_DENIED},
    {"EPERM", EPERM, ERROR_ACCESS_DENIED},
    {"EROFS", EROFS, ERROR_ACCESS_DENIED},
    {"EISDIR", EISDIR, ERROR_ACCESS_DENIED},
    {"EBADF", EBADF, ERROR_INVALID_HANDLE},
    {"ENOMEM", ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {"EEXIST", EEXIST, ERROR_FILE_EXISTS},
    {"EINVAL", EINVAL, ERROR_INVALID_PARAMETER},
    {"ENOSPC", ENOSPC, ERROR_DISK_FULL},
    {"ENAMETOOLONG", ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {"EIO", EIO, ERROR_IO_DEVICE},
    {"EOPNOTSUPP", EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {"unlisted EXDEV", EXDEV, ERROR_GEN_FAILURE},
    {"unlisted ELOOP", ELOOP, ERROR_GEN_FAILURE},
    // A failure whose errno was lost must still read as a failure.
    {"errno 0", 0, ERROR_GEN_FAILURE},
};

class ErrnoTableTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTableTest, MapsRow) {
  EXPECT_EQ(platform::Win32ErrorFromErrno(GetParam().errnoValue), GetParam().expected);
}

TEST_P(ErrnoTableTest, FailStoresMappedErrorAsLastError) {
  // Cleared first, so that a code left by an earlier row can't satisfy the check below.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(platform::FailFromErrno(GetParam().errnoValue), FALSE);
  EXPECT_EQ(GetLastError(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ErrnoTableTest, testing::ValuesIn(kErrnoCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    // gtest takes only letters, digits and underscores here, so "errno 0" becomes "errno_0".
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

TEST(ErrnoForPathTest, MissingFileOrMissingFolder) {
  TempFolder folder;
  const std::string file = folder.WriteFile("present", "x");
  struct Case {
    std::string path;
    DWORD expected;
  };
  // ENOENT doesn't say which part is missing: if the parent folder exists it's the file, otherwise
  // the path.
  const Case cases[] = {
      {folder / "absent", ERROR_FILE_NOT_FOUND},
      {folder / "absent/", ERROR_FILE_NOT_FOUND},
      {folder / "no-folder/absent", ERROR_PATH_NOT_FOUND},
      {folder / "no-folder/deeper/absent", ERROR_PATH_NOT_FOUND},
      // The folder on the way is a file.
      {file + "/absent", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Win32ErrorFromErrnoForPath(ENOENT, c.path.c_str()), c.expected) << c.path;
  }
  // EACCES keeps its table mapping even though folder x doesn't exist.
  EXPECT_EQ(platform::Win32ErrorFromErrnoForPath(EACCES, (folder / "x/y").c_str()), ERROR_ACCESS_DENIED);
}

TEST(LastErrorTest, IsPerThread) {
  SetLastError(ERROR_DISK_FULL);
  // Starts at a value other than ERROR_SUCCESS, so the check can't pass unless the thread stored
  // what it saw.
  DWORD seenByOtherThread = 1;
  std::thread([&] {
    seenByOtherThread = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(seenByOtherThread, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

}  // namespace
