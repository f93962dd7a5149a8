/*
 * Checks the file calls that work on handles: opening, reading, writing, positioning, reserving
 * space and closing. Small helpers open a file with fixed sharing and read it to its end; the
 * tests then compare results, last errors and the bytes on disk. The last error has to be fetched
 * right after the failing call. The umask, the file size limit and the signal handler belong to
 * the whole process, so a test that changes one puts it back before its later checks.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/Win32.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Fixes sharing, security and flags, so that tests vary only the path, disposition and access. The
// caller owns the handle and has to close it; a failure comes back unchecked as
// INVALID_HANDLE_VALUE.
HANDLE Open(const std::string& path, DWORD disposition, DWORD access = kReadWrite) {
  return CreateFileA(path.c_str(), access, kShareBoth, nullptr, disposition, 0, nullptr);
}

// Reads from the current position in chunks of 64 bytes until a successful read yields 0 bytes. A
// failed read ends the loop too, so it shows only as missing text. The position is left where
// reading stopped.
std::string ReadAll(HANDLE file) {
  std::string text;
  char chunk[64];
  DWORD count = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &count, nullptr) && count > 0) text.append(chunk, count);
  return text;
}

struct DispositionCase {
  const char* name;
  DWORD disposition;
  bool fileExists;
  bool succeeds;
  DWORD expectedError;       // when it fails
  const char* expectedText;  // file content after a successful open
};
void PrintTo(const DispositionCase& row, std::ostream* out) { *out << row.name; }

// The first ten rows pair each of the five dispositions with a missing and an existing file. The
// last uses 9, which is none of them, on an existing file, so its refusal can't be blamed on a
// missing one.
const DispositionCase kDispositionCases[] = {
    {"CreateNewMissing", CREATE_NEW, false, true, 0, ""},
    {"CreateNewExisting", CREATE_NEW, true, false, ERROR_FILE_EXISTS, nullptr},
    {"CreateAlwaysMissing", CREATE_ALWAYS, false, true, 0, ""},
    {"CreateAlwaysTruncates", CREATE_ALWAYS, true, true, 0, ""},
    {"OpenExistingMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    {"OpenExistingKeepsContent", OPEN_EXISTING, true, true, 0, "old content"},
    {"OpenAlwaysMissing", OPEN_ALWAYS, false, true, 0, ""},
    {"OpenAlwaysKeepsContent", OPEN_ALWAYS, true, true, 0, "old content"},
    {"TruncateExistingMissing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    {"TruncateExisting", TRUNCATE_EXISTING, true, true, 0, ""},
    {"UnknownDisposition", 9, true, false, ERROR_INVALID_PARAMETER, nullptr},
};

class DispositionTest : public testing::TestWithParam<DispositionCase> {};

TEST_P(DispositionTest, OpensAsWindowsDoes) {
  const DispositionCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / "file";
  if (c.fileExists) folder.WriteFile("file", "old content");
  // Reset, so that a failing open has to store its own code.
  SetLastError(ERROR_SUCCESS);
  const HANDLE file = Open(path, c.disposition);
  if (!c.succeeds) {
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.expectedError);
    return;
  }
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Checked apart because INVALID_HANDLE_VALUE isn't null, so a null handle would pass the line
  // above.
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), c.expectedText);
  EXPECT_TRUE(CloseHandle(file));
}

INSTANTIATE_TEST_SUITE_P(Table, DispositionTest, testing::ValuesIn(kDispositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CreateFileTest, FailuresCarryTheirWin32Error) {
  TempFolder folder;
  folder.WriteFile("file", "x");
  struct Case {
    std::string path;
    DWORD disposition;
    DWORD access;
    DWORD expected;
  };
  // One row goes through a regular file as if it were a folder, which counts as a missing path.
  // The folder itself is refused for reading as well as writing, although POSIX would let it be
  // opened for reading. The name of 300 characters is longer than the 255 bytes that common file
  // systems allow.
  const Case cases[] = {
      {folder / "no-folder/file", CREATE_ALWAYS, kReadWrite, ERROR_PATH_NOT_FOUND},
      {folder / "no-folder/file", OPEN_EXISTING, GENERIC_READ, ERROR_PATH_NOT_FOUND},
      {folder / "file/below", OPEN_EXISTING, GENERIC_READ, ERROR_PATH_NOT_FOUND},
      {folder.Path(), OPEN_EXISTING, GENERIC_READ, ERROR_ACCESS_DENIED},
      {folder.Path(), OPEN_EXISTING, GENERIC_WRITE, ERROR_ACCESS_DENIED},
      {folder.Path(), OPEN_ALWAYS, GENERIC_WRITE, ERROR_ACCESS_DENIED},
      {folder / std::string(300, 'n'), CREATE_NEW, kReadWrite, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(c.path, c.disposition, c.access), INVALID_HANDLE_VALUE) << c.path;
    EXPECT_EQ(GetLastError(), c.expected) << c.path;
  }
}

TEST(CreateFileTest, NewFileGetsMode0666LessUmask) {
  TempFolder folder;
  // 0666 less 027 gives 0640: the group loses writing, others lose everything. The old mask
  // returns right after the open, before a failed check can leave the test.
  const mode_t previous = umask(027);
  const HANDLE file = Open(folder / "new", CREATE_NEW);
  umask(previous);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  struct stat info;
  ASSERT_EQ(stat((folder / "new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(CreateFileTest, PathBytesPassUnchanged) {
  TempFolder folder;
  const std::string name = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAC [1].mp4";  // "été 🎬 [1].mp4"
  const HANDLE file = Open(folder / name, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  // Looked up through std::filesystem, so a name altered on its way to the disk would not be
  // found.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder / name)));
}

TEST(ReadFileTest, ShortReadThenEndOfFile) {
  TempFolder folder;
  const HANDLE file = Open(folder.WriteFile("f", std::string(40, 'a')), OPEN_EXISTING, GENERIC_READ);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[100];
  // 12345 is a marker that each call has to overwrite, even when it reads nothing.
  DWORD count = 12345;
  EXPECT_TRUE(ReadFile(file, buffer, 100, &count, nullptr));
  EXPECT_EQ(count, 40u);
  count = 12345;
  // End of file is a success with a count of 0, not an error; the loop in ReadAll relies on this
  // to stop.
  EXPECT_TRUE(ReadFile(file, buffer, 100, &count, nullptr));
  EXPECT_EQ(count, 0u);
  count = 12345;
  EXPECT_TRUE(ReadFile(file, buffer, 0, &count, nullptr));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(CloseHandle(file));
}

TEST(ReadWriteTest, AccessModeIsEnforced) {
  TempFolder folder;
  const std::string path = folder.WriteFile("f", "abc");
  char buffer[4];
  DWORD count = 0;
  const HANDLE readOnly = Open(path, OPEN_EXISTING, GENERIC_READ);
  // POSIX reports a write to a read-only descriptor as EBADF, the same errno as for a closed one.
  // The two cases must still be told apart here: access denied for an open handle, invalid handle
  // for a closed one.
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(readOnly));
  const HANDLE writeOnly = Open(path, OPEN_EXISTING, GENERIC_WRITE);
  EXPECT_FALSE(ReadFile(writeOnly, buffer, sizeof(buffer), &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(writeOnly));
}

TEST(WriteFileTest, WritesEveryByteAndReportsTheCount) {
  TempFolder folder;
  const std::string path = folder / "big";
  const HANDLE file = Open(path, CREATE_ALWAYS);
  // 3145745 bytes, an odd size that doesn't end on a block boundary.
  std::string data(3 * 1024 * 1024 + 17, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values, zero and line breaks included,
  // so any text conversion would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &count, nullptr));
  EXPECT_EQ(count, data.size());
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(data.size()));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadWholeFile(path), data);
}

TEST(WriteFileTest, FullDiskFailsWithDiskFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // On Linux, writes to this device fail with ENOSPC, so no disk has to be filled.
  const HANDLE file = Open("/dev/full", OPEN_EXISTING, GENERIC_WRITE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The count must be set to 0 even though the call fails; otherwise 99 would still be there.
  DWORD count = 99;
  EXPECT_FALSE(WriteFile(file, "data", 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(CloseHandle(file));
}

// A file size limit makes the system take part of a write and refuse the
// rest: the part is continued, the refusal reported with the bytes written.
TEST(WriteFileTest, PartialWriteIsContinuedUntilTheSystemRefuses) {
  TempFolder folder;
  const HANDLE file = Open(folder / "limited", CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Writing beyond the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
  // lets the write fail with an error instead.
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = previous;
  // Of the 100 bytes, 60 fit: the system takes those, refuses the remaining 40, and the count has
  // to say 60 although the call as a whole fails.
  limited.rlim_cur = 60;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string data(100, 'w');
  DWORD count = 0;
  SetLastError(ERROR_SUCCESS);
  const BOOL written = WriteFile(file, data.data(), 100, &count, nullptr);
  // Saved before the limit and the handler are put back, so those calls can't disturb it.
  const DWORD error = GetLastError();
  // Lifted before the checks, because the limit applies to every file the process writes, the test
  // framework's reports included.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(count, 60u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadWholeFile(folder / "limited"), std::string(60, 'w'));
}

// Reserved space is the file's to fill: its size stays what was written.
TEST(SetFileInformationTest, ReservesSpaceWithoutChangingTheSize) {
  TempFolder folder;
  const std::string path = folder / "reserved";
  const HANDLE file = Open(path, CREATE_ALWAYS);
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = 8 * 1024 * 1024;
  // Only ERROR_NOT_SUPPORTED is accepted as a reason to skip; any other refusal fails the test.
  // The handle is closed first because GTEST_SKIP returns at once.
  if (!SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof(allocation))) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(CloseHandle(file));
    GTEST_SKIP() << "the file system cannot reserve space";
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // On Linux st_blocks counts units of 512 bytes whatever the file system's block size, so 8 MiB
  // needs at least 16384 of them.
  EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, 8u * 1024 * 1024);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &count, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST(SetFileInformationTest, RefusesWhatItCannotDo) {
  TempFolder folder;
  const std::string path = folder.WriteFile("f", "abc");
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = 4096;
  const HANDLE readOnly = Open(path, OPEN_EXISTING, GENERIC_READ);
  // The size of 4096 is valid, so the refusal must come from the missing write access.
  EXPECT_FALSE(SetFileInformationByHandle(readOnly, FileAllocationInfo, &allocation, sizeof(allocation)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(readOnly));
  const HANDLE file = Open(path, OPEN_EXISTING);
  // Handle and size are both in order here, which leaves the information class as the thing
  // refused.
  EXPECT_FALSE(SetFileInformationByHandle(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(0), &allocation,
                                          sizeof(allocation)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  allocation.AllocationSize.QuadPart = -1;
  EXPECT_FALSE(SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof(allocation)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(file));
  // The allocation still holds -1, yet the closed handle is what gets reported: the handle is
  // judged before the size.
  EXPECT_FALSE(SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof(allocation)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // None of the refused calls may have touched the content.
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST(SetFilePointerTest, MovesFromEachOrigin) {
  TempFolder folder;
  const HANDLE file = Open(folder.WriteFile("f", "0123456789"), OPEN_EXISTING);
  struct Case {
    LONGLONG distance;
    DWORD origin;
    LONGLONG expected;  // -1: refused, position unchanged
  };
  // The rows share one handle, so each starts where the last success left it: 4, then 4 + 3 = 7; 7
  // - 8 is refused, and 7 - 2 = 5. Position 15 lies beyond the 10 bytes and is allowed. Origin 7
  // is not a valid one. The closing move by 0 reports 15, which proves that the three refusals
  // before it moved nothing.
  const Case cases[] = {
      {4, FILE_BEGIN, 4}, {3, FILE_CURRENT, 7},  {-8, FILE_CURRENT, -1}, {-2, FILE_CURRENT, 5},
      {-1, FILE_END, 9},  {5, FILE_END, 15},     {-11, FILE_END, -1},    {-1, FILE_BEGIN, -1},
      {0, 7, -1},         {0, FILE_CURRENT, 15},
  };
  for (const Case& c : cases) {
    LARGE_INTEGER distance;
    distance.QuadPart = c.distance;
    LARGE_INTEGER position;
    // No row expects -99, so a successful call has to have written the position.
    position.QuadPart = -99;
    const BOOL moved = SetFilePointerEx(file, distance, &position, c.origin);
    if (c.expected < 0) {
      EXPECT_FALSE(moved) << c.distance << " from " << c.origin;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    } else {
      EXPECT_TRUE(moved) << c.distance << " from " << c.origin;
      EXPECT_EQ(position.QuadPart, c.expected) << c.distance << " from " << c.origin;
    }
  }
  EXPECT_TRUE(CloseHandle(file));
}

TEST(SetFilePointerTest, ReadsFromTheNewPosition) {
  TempFolder folder;
  const HANDLE file = Open(folder.WriteFile("f", "0123456789"), OPEN_EXISTING, GENERIC_READ);
  LARGE_INTEGER distance;
  distance.QuadPart = -3;
  // The new position may go unreported. Three back from the end of 10 bytes is position 7, hence
  // "789".
  EXPECT_TRUE(SetFilePointerEx(file, distance, nullptr, FILE_END));
  EXPECT_EQ(ReadAll(file), "789");
  EXPECT_TRUE(CloseHandle(file));
}

TEST(HandleTest, ClosingTwiceFailsAndSparesAReusedDescriptor) {
  TempFolder folder;
  const HANDLE first = Open(folder.WriteFile("a", "first"), OPEN_EXISTING, GENERIC_READ);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(first));
  // The system hands out the lowest free descriptor, so this open most likely
  // reuses the one just closed.
  const HANDLE second = Open(folder.WriteFile("b", "second"), OPEN_EXISTING, GENERIC_READ);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // Descriptor numbers come round again but handle values must not, or closing the stale handle
  // would close the second file.
  EXPECT_NE(second, first);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  char buffer[8];
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(first, buffer, sizeof(buffer), &count, nullptr));
  // Reading the whole text shows that the two calls on the stale handle neither closed the second
  // file nor moved its position.
  EXPECT_EQ(ReadAll(second), "second");
  EXPECT_TRUE(CloseHandle(second));
}

TEST(HandleTest, InvalidHandlesAreRefused) {
  // 3 could well be the number of an open descriptor, but no open call returned it as a handle, so
  // it has to be refused like the other two.
  const HANDLE invalid[] = {INVALID_HANDLE_VALUE, nullptr, reinterpret_cast<HANDLE>(3)};
  for (const HANDLE handle : invalid) {
    LARGE_INTEGER size{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetFileSizeEx(handle, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(HandleTest, SearchHandleIsNoFileHandle) {
  TempFolder folder;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(folder.Path().c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // Search and file handles are closed by different calls. Each call must refuse the other kind
  // and leave it usable, which is why the matching close still succeeds afterwards.
  EXPECT_FALSE(CloseHandle(search));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(FindClose(search));
  // A second close fails, as it does for file handles.
  EXPECT_FALSE(FindClose(search));
  const HANDLE file = Open(folder / "f", CREATE_NEW);
  EXPECT_FALSE(FindClose(file));
  EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
