// Replacing renames, file types, final paths and the cleanup on signals.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FreeNameRename.h"
#include "platform/InterruptCleanup.h"
#include "platform/Win32.h"
#include "tests/support/TempFolder.h"

namespace {

// lstat looks at the name itself and does not follow a link, so a dangling link still counts as
// existing. A failure of lstat for another reason gives false as well.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(MoveFileExTest, ReplacesAnExistingFileInOneStep) {
  TempFolder folder;
  const std::string from = folder.WriteFile("new", "fresh");
  const std::string to = folder.WriteFile("old", "stale content");
  ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadWholeFile(to), "fresh");
  EXPECT_FALSE(Exists(from));
}

TEST(MoveFileExTest, RefusesWhatWindowsRefuses) {
  TempFolder folder;
  const std::string from = folder.WriteFile("new", "fresh");
  struct Case {
    const char* name;
    DWORD flags;
    DWORD expectedError;
  };
  const std::string readOnly = folder.WriteFile("readonly", "kept");
  // On POSIX a plain rename asks for write permission on the folder, not on the file it replaces.
  // Mode 0444 alone would therefore not stop it, and the refusal expected below has to come from a
  // check of the target itself.
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0755), 0);
  folder.WriteFile("existing", "kept");
  const Case cases[] = {
      {"readonly", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
      {"folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
      {"existing", 0, ERROR_FILE_EXISTS},
      {"existing", 0x2 /* copy allowed: not supported */, ERROR_INVALID_PARAMETER},
      {"absent-folder/x", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that an error left by the previous one cannot pass for the
    // expected one.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(MoveFileExA(from.c_str(), (folder / c.name).c_str(), c.flags)) << c.name;
    EXPECT_EQ(GetLastError(), c.expectedError) << c.name;
    // A refused move must leave the source in place and whole; the next case also needs it as its
    // source.
    EXPECT_EQ(ReadWholeFile(from), "fresh") << c.name;
  }
  EXPECT_EQ(ReadWholeFile(readOnly), "kept");
  SetLastError(ERROR_SUCCESS);
  // Here the target exists and may be replaced, so the missing source is the one thing left to
  // report.
  EXPECT_FALSE(
      MoveFileExA((folder / "absent").c_str(), (folder / "existing").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Without the flag it moves to a free name like MoveFileA.
  EXPECT_TRUE(MoveFileExA(from.c_str(), (folder / "moved").c_str(), 0));
  EXPECT_EQ(ReadWholeFile(folder / "moved"), "fresh");
}

TEST(MoveToFreeNameTest, TakesOnlyAFreeNameAndReplacesNothing) {
  TempFolder folder;
  const std::string from = folder.WriteFile("new", "fresh");
  folder.WriteFile("file", "kept");
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0755), 0);
  // A check that follows links would find nothing at this name and take it for free.
  ASSERT_EQ(symlink((folder / "nowhere").c_str(), (folder / "dangling").c_str()), 0);
  // POSIX rename does nothing and reports success when both names are links to the same file. This
  // case tells a true refusal from that silent success, since the source would remain either way.
  ASSERT_EQ(link(from.c_str(), (folder / "hard").c_str()), 0);
  struct Case {
    const char* name;
    DWORD expectedError;
  };
  const Case cases[] = {
      {"file", ERROR_FILE_EXISTS},
      {"folder", ERROR_FILE_EXISTS},
      // A link that points nowhere still holds its name.
      {"dangling", ERROR_FILE_EXISTS},
      // Another name of the same file is a name taken too.
      {"hard", ERROR_FILE_EXISTS},
      {"absent-folder/x", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(platform::MoveToFreeName(from.c_str(), (folder / c.name).c_str())) << c.name;
    EXPECT_EQ(GetLastError(), c.expectedError) << c.name;
    EXPECT_EQ(ReadWholeFile(from), "fresh") << c.name;
  }
  EXPECT_EQ(ReadWholeFile(folder / "file"), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling"));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(platform::MoveToFreeName((folder / "absent").c_str(), (folder / "free").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The last error still holds ERROR_FILE_NOT_FOUND from the call above, so the code expected next
  // can only come from this call.
  EXPECT_FALSE(platform::MoveToFreeName(nullptr, (folder / "free").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The successful move comes last because it uses up the source that each refusal above relied
  // on.
  ASSERT_TRUE(platform::MoveToFreeName(from.c_str(), (folder / "free").c_str()));
  EXPECT_EQ(ReadWholeFile(folder / "free"), "fresh");
  EXPECT_FALSE(Exists(from));
}

// Many files renamed to one name at the same moment: one takes it, every
// other stays where it was, whole.
TEST(MoveToFreeNameTest, OfManyAtOnceExactlyOneTakesTheName) {
  TempFolder folder;
  constexpr int kFiles = 16;
  std::vector<std::string> sources;
  for (int i = 0; i < kFiles; ++i)
    sources.push_back(folder.WriteFile("new" + std::to_string(i), std::to_string(i)));
  const std::string target = folder / "name";
  // Holds every thread at its first line until all sixteen are created. Without it the early
  // threads could finish before the later ones start, and the calls would hardly compete.
  std::atomic<bool> go{false};
  // One int per thread, because different elements can be written at the same time without a lock.
  // A vector<bool> packs its flags into shared words, and the same writes would be a data race.
  std::vector<int> took(kFiles, 0);
  std::vector<DWORD> errors(kFiles, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kFiles; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      took[static_cast<size_t>(i)] =
          platform::MoveToFreeName(sources[static_cast<size_t>(i)].c_str(), target.c_str());
      // Read in the thread that made the call and straight after it, since the Win32 last error
      // belongs to the calling thread.
      errors[static_cast<size_t>(i)] = GetLastError();
    });
  }
  go = true;
  // Joining makes the results of the threads visible here; took and errors may not be read before
  // it.
  for (std::thread& thread : threads) thread.join();
  int winners = 0;
  for (int i = 0; i < kFiles; ++i) {
    const size_t at = static_cast<size_t>(i);
    // File i holds the text of i, so the content of the target shows who won. If thread 5 took the
    // name, the target reads "5" and the other fifteen sources still hold their own numbers.
    if (took[at] != 0) {
      ++winners;
      EXPECT_EQ(ReadWholeFile(target), std::to_string(i));
    } else {
      EXPECT_EQ(errors[at], static_cast<DWORD>(ERROR_FILE_EXISTS)) << i;
      EXPECT_EQ(ReadWholeFile(sources[at]), std::to_string(i));
    }
  }
  EXPECT_EQ(winners, 1);
}

// With the default access of 0 the handle serves only for questions about the file, not for
// reading or writing. OPEN_EXISTING keeps a mistyped path from creating a file.
HANDLE OpenForQuery(const std::string& path, DWORD access = 0) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

TEST(FileTypeTest, TellsRegularFilesFromPipesAndDevices) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f", "x");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    DWORD access;
    DWORD expected;
  };
  const Case cases[] = {
      {file, GENERIC_READ, FILE_TYPE_DISK},
      {file, GENERIC_WRITE, FILE_TYPE_DISK},
      // Opening a FIFO for reading returns at once, with no writer anywhere.
      {folder / "fifo", GENERIC_READ, FILE_TYPE_PIPE},
      {"/dev/null", GENERIC_WRITE, FILE_TYPE_CHAR},
      {"/dev/zero", GENERIC_READ, FILE_TYPE_CHAR},
  };
  for (const Case& c : cases) {
    HANDLE handle = OpenForQuery(c.path, c.access);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << c.path;
    EXPECT_EQ(GetFileType(handle), c.expected) << c.path;
    // The test does not clear the error itself, so the open or the query must leave ERROR_SUCCESS
    // behind. Callers need that to tell an unknown type from a failed query.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.path;
    EXPECT_TRUE(CloseHandle(handle));
  }
  // A made-up value that no open returned: the query must answer with the unknown type and an
  // error.
  EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(0x7777)), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FileTypeTest, WritingToAFifoWithoutReaderFailsAtOnce) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
  // A blocking POSIX open of a FIFO for writing waits until a reader comes. If the call did that,
  // this test would hang instead of failing.
  EXPECT_EQ(OpenForQuery(folder / "fifo", GENERIC_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(FileTypeTest, SocketsArePipes) {
  TempFolder folder;
  const std::string path = folder / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so at least one byte of sun_path stays free. The copy below adds no terminator;
  // the zero comes from the value-initialised address.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  // Binding is what creates the socket's name in the folder; before it there is nothing to open.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A socket cannot be opened at all; that is a refusal too.
  HANDLE handle = OpenForQuery(path, GENERIC_READ);
  if (handle != INVALID_HANDLE_VALUE) {
    EXPECT_EQ(GetFileType(handle), static_cast<DWORD>(FILE_TYPE_PIPE));
    EXPECT_TRUE(CloseHandle(handle));
  }
  close(listener);
}

TEST(FinalPathTest, ResolvesLinksToTheFileItself) {
  TempFolder folder;
  ASSERT_EQ(mkdir((folder / "real").c_str(), 0755), 0);
  const std::string file = folder.WriteFile("real/movie.mp4", "x");
  // A relative link target is resolved from the folder that holds the link, not from the working
  // directory.
  ASSERT_EQ(symlink("real/movie.mp4", (folder / "link.mp4").c_str()), 0);
  char canonicalFolder[4096];
  // The temporary folder may itself lie behind a link. The final path has every link resolved, so
  // the expected text must start from the resolved folder too.
  ASSERT_NE(realpath(folder.Path().c_str(), canonicalFolder), nullptr);
  const std::string expected = std::string(canonicalFolder) + "/real/movie.mp4";

  HANDLE handle = OpenForQuery(folder / "link.mp4");
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // With no room given, the result is the size needed including the terminator; on success it is
  // the length without it. For a path of 30 characters that is 31 here and 30 in the last call.
  const DWORD needed = GetFinalPathNameByHandleA(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  EXPECT_EQ(needed, expected.size() + 1);
  // Filled with a character the test can recognise, so that even a partial write by the call that
  // is too short shows up.
  std::string path(needed, '?');
  // One byte short: the size needed again, nothing written.
  EXPECT_EQ(GetFinalPathNameByHandleA(handle, path.data(), needed - 1, 0), needed);
  EXPECT_EQ(path, std::string(needed, '?'));
  EXPECT_EQ(GetFinalPathNameByHandleA(handle, path.data(), needed, 0), expected.size());
  // Compared through c_str() because path is one character longer than the text and ends in the
  // terminator that was written.
  EXPECT_EQ(path.c_str(), expected);
  EXPECT_TRUE(CloseHandle(handle));
}

// The child registers files, then is ended by the signal; the parent
// checks that the child died of it and that the files are gone.
void ExpectSignalRemovesRegisteredFiles(int signalNumber) {
  TempFolder folder;
  const std::string first = folder.WriteFile("first.new", "a");
  const std::string second = folder.WriteFile("second.new", "b");
  const std::string kept = folder.WriteFile("kept.new", "c");
  // The signal has to end a process, so a child takes it. What the child registers stays in its
  // own copy of memory and leaves the test process untouched.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int a = platform::InterruptCleanup::Register(first.c_str());
    const int b = platform::InterruptCleanup::Register(kept.c_str());
    const int c = platform::InterruptCleanup::Register(second.c_str());
    // The child leaves only by the signal or by _exit. Returning would carry it back into the test
    // runner as a second copy; the codes 10 and 11 show up in the parent's message.
    if (a < 0 || b < 0 || c < 0) _exit(10);
    // The forgotten entry was registered between the other two, so the cleanup must get past the
    // gap to reach the second file.
    platform::InterruptCleanup::Forget(b);
    raise(signalNumber);
    _exit(11);  // not reached: the default action ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Removing the files and then exiting normally is not enough: whoever waits for the process must
  // see that the signal ended it.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signalNumber);
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
  EXPECT_TRUE(Exists(kept));
}

TEST(InterruptCleanupTest, EachSignalRemovesTheRegisteredFilesAndStillEndsTheProcess) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(signalNumber);
    ExpectSignalRemovesRegisteredFiles(signalNumber);
  }
}

TEST(InterruptCleanupTest, AnIgnoredSignalStaysIgnored) {
  TempFolder folder;
  const std::string file = folder.WriteFile("f.new", "a");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set before registering, so that Register meets a signal already ignored. If the ignore were
    // lost, raise would end the child and WIFEXITED below would fail.
    signal(SIGPIPE, SIG_IGN);
    if (platform::InterruptCleanup::Register(file.c_str()) < 0) _exit(10);
    raise(SIGPIPE);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Exists(file));
}

TEST(InterruptCleanupTest, RefusesWhenFullOrTooLong) {
  // Exactly kMaxPathBytes characters, the terminator not counted, is already too long.
  const std::string tooLong(platform::InterruptCleanup::kMaxPathBytes, 'a');
  EXPECT_EQ(platform::InterruptCleanup::Register(tooLong.c_str()), -1);
  EXPECT_EQ(platform::InterruptCleanup::Register(nullptr), -1);
  // This test fills the table of the test process itself, so it needs every place free at the
  // start. The tests above register only in their children.
  int tokens[platform::InterruptCleanup::kMaxFiles];
  for (int& token : tokens) {
    // The same path each time: duplicates are not merged, and each takes a place and a token of
    // its own.
    token = platform::InterruptCleanup::Register("/nonexistent/never-created");
    ASSERT_GE(token, 0);
  }
  EXPECT_EQ(platform::InterruptCleanup::Register("/nonexistent/one-more"), -1);
  for (const int token : tokens) platform::InterruptCleanup::Forget(token);
  // Works only if Forget really gave the places back, since the table was full a moment ago.
  const int again = platform::InterruptCleanup::Register("/nonexistent/again");
  EXPECT_GE(again, 0);
  platform::InterruptCleanup::Forget(again);
  platform::InterruptCleanup::Forget(-1);  // harmless
}

}  // namespace
