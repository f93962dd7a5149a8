#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/ReplacementFile.h"
#include "tests/common/CommonTestFiles.h"

namespace {


HRESULT WriteText(File& file, const std::string& text) {
  return file.Write(text.data(), static_cast<DWORD>(text.size()));
}

TEST(ReplacementFileTest, NewFileIsHiddenBesideTheTargetUntilCommit) {
  TempFolder folder;
  const std::string target = folder.WriteFile("out.mp4", "old bytes");
  ReplacementFile replacement;
  ASSERT_EQ(replacement.Create(target.c_str()), S_OK);
  const std::string newPath = replacement.NewPath();
  EXPECT_EQ(std::filesystem::path(newPath).parent_path(), std::filesystem::path(target).parent_path());
  const std::string newName = std::filesystem::path(newPath).filename().string();
  // rfind with start 0 can match at the front alone, so this tests for a prefix. The leading dot
  // is what hides the file on POSIX.
  EXPECT_EQ(newName.rfind(".out.mp4.", 0), 0u) << newName;
  ASSERT_EQ(WriteText(replacement.Output(), "new bytes, longer"), S_OK);
  // Meanwhile the target is the old file, whole.
  EXPECT_EQ(ReadWholeFile(target), "old bytes");
  ASSERT_EQ(replacement.Commit(), S_OK);
  EXPECT_EQ(ReadWholeFile(target), "new bytes, longer");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});
  EXPECT_FALSE(replacement.IsPending());
  // One Create allows one Commit; with no file pending, a second is refused.
  EXPECT_EQ(replacement.Commit(), E_UNEXPECTED);
}

TEST(ReplacementFileTest, WithoutCommitTheNewFileGoesAndTheTargetStays) {
  TempFolder folder;
  const std::string target = folder.WriteFile("out.mp4", "old bytes");
  {
    ReplacementFile replacement;
    ASSERT_EQ(replacement.Create(target.c_str()), S_OK);
    // The scope ends with the new file half written, so removing it is up to the destructor.
    ASSERT_EQ(WriteText(replacement.Output(), "half"), S_OK);
  }
  EXPECT_EQ(ReadWholeFile(target), "old bytes");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});

  ReplacementFile discarded;
  ASSERT_EQ(discarded.Create((folder / "fresh.mp4").c_str()), S_OK);
  discarded.Discard();
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});
}

TEST(ReplacementFileTest, CommitToFreeNameReplacesNothing) {
  TempFolder folder;
  const std::string taken = folder.WriteFile("taken.mp4", "an owner's file");
  ReplacementFile replacement;
  ASSERT_EQ(replacement.Create(taken.c_str()), S_OK);
  ASSERT_EQ(WriteText(replacement.Output(), "new bytes"), S_OK);
  // A taken name keeps the new file pending, for another name.
  EXPECT_EQ(replacement.CommitToFreeName(taken.c_str()), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  EXPECT_TRUE(replacement.IsPending());
  EXPECT_EQ(ReadWholeFile(taken), "an owner's file");
  const std::string hidden = std::filesystem::path(replacement.NewPath()).filename().string();
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{hidden, "taken.mp4"}));
  ASSERT_EQ(replacement.CommitToFreeName((folder / "free.mp4").c_str()), S_OK);
  EXPECT_FALSE(replacement.IsPending());
  EXPECT_EQ(ReadWholeFile(folder / "free.mp4"), "new bytes");
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"free.mp4", "taken.mp4"}));
  EXPECT_EQ(replacement.CommitToFreeName((folder / "other.mp4").c_str()), E_UNEXPECTED);

  // Any other failure deletes the new file.
  ReplacementFile failing;
  ASSERT_EQ(failing.Create((folder / "x.mp4").c_str()), S_OK);
  EXPECT_EQ(failing.CommitToFreeName((folder / "absent/x.mp4").c_str()),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(failing.IsPending());
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"free.mp4", "taken.mp4"}));
}

TEST(ReplacementFileTest, CreatesATargetThatDidNotExist) {
  TempFolder folder;
  ReplacementFile replacement;
  ASSERT_EQ(replacement.Create((folder / "new.jpg").c_str()), S_OK);
  // Reopened by path, the way a writer that opens files itself does it.
  ASSERT_EQ(replacement.Output().Close(), S_OK);
  File byPath;
  ASSERT_EQ(byPath.Open(replacement.NewPath(), OPEN_EXISTING, GENERIC_WRITE, 0), S_OK);
  ASSERT_EQ(WriteText(byPath, "jpeg"), S_OK);
  ASSERT_EQ(byPath.Close(), S_OK);
  ASSERT_EQ(replacement.Commit(), S_OK);
  EXPECT_EQ(ReadWholeFile(folder / "new.jpg"), "jpeg");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"new.jpg"});
}

// mingw's C++ library makes no symbolic links.
#ifndef _WIN32
TEST(ReplacementFileTest, ALinkedTargetIsReplacedWhereItLies) {
  TempFolder folder;
  ASSERT_TRUE(std::filesystem::create_directory(folder / "store"));
  const std::string real = folder.WriteFile("store/movie.mp4", "old");
  // The link's text is relative and counts from the folder that holds the link.
  std::filesystem::create_symlink("store/movie.mp4", folder / "link.mp4");
  ReplacementFile replacement;
  ASSERT_EQ(replacement.Create((folder / "link.mp4").c_str()), S_OK);
  // The new file must lie in the folder of the real file, or the rename would replace the link
  // itself. Both sides are made canonical because the temporary folder's own path may contain
  // links.
  EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(replacement.NewPath()).parent_path()),
            std::filesystem::canonical(folder / "store"));
  ASSERT_EQ(WriteText(replacement.Output(), "new"), S_OK);
  ASSERT_EQ(replacement.Commit(), S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.mp4"));
  EXPECT_EQ(ReadWholeFile(real), "new");
  EXPECT_EQ(FolderEntries(folder / "store"), std::vector<std::string>{"movie.mp4"});
}
#endif

TEST(ReplacementFileTest, FailuresLeaveNothingBehind) {
  TempFolder folder;
  ReplacementFile missingFolder;
  EXPECT_EQ(missingFolder.Create((folder / "absent/out.mp4").c_str()),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(missingFolder.IsPending());
  EXPECT_EQ(missingFolder.Commit(), E_UNEXPECTED);
  ReplacementFile empty;
  EXPECT_EQ(empty.Create(""), E_INVALIDARG);
  EXPECT_EQ(empty.Create(nullptr), E_INVALIDARG);

  // A rename that fails (here: a folder in the target's place, which
  // appeared after Create) deletes the new file and reports why.
  ReplacementFile replacement;
  ASSERT_EQ(replacement.Create((folder / "out.mp4").c_str()), S_OK);
  ASSERT_TRUE(std::filesystem::create_directory(folder / "out.mp4"));
  EXPECT_EQ(replacement.Commit(), E_ACCESSDENIED);
  EXPECT_FALSE(replacement.IsPending());
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});
  EXPECT_TRUE(std::filesystem::is_directory(folder / "out.mp4"));
}

TEST(ReplacementFileTest, LongNamesStillGetAHiddenName) {
  TempFolder folder;
  // The hidden name puts a dot before the target's name and a dot with more text behind it. 250
  // characters plus two dots leave 3 within the usual limit of 255 for a file name.
  const std::string name(250, 'n');
  ReplacementFile replacement;
  ASSERT_EQ(replacement.Create((folder / name).c_str()), S_OK);
  EXPECT_LE(std::filesystem::path(replacement.NewPath()).filename().string().size(), 255u);
  ASSERT_EQ(replacement.Commit(), S_OK);
  EXPECT_TRUE(std::filesystem::exists(folder / name));
}

TEST(ReplacementFileTest, TwoAtOnceGetTheirOwnFiles) {
  TempFolder folder;
  ReplacementFile first;
  ReplacementFile second;
  ASSERT_EQ(first.Create((folder / "out").c_str()), S_OK);
  ASSERT_EQ(second.Create((folder / "out").c_str()), S_OK);
  EXPECT_STRNE(first.NewPath(), second.NewPath());
  ASSERT_EQ(WriteText(first.Output(), "first"), S_OK);
  ASSERT_EQ(WriteText(second.Output(), "second"), S_OK);
  ASSERT_EQ(second.Commit(), S_OK);
  ASSERT_EQ(first.Commit(), S_OK);
  EXPECT_EQ(ReadWholeFile(folder / "out"), "first");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out"});
}

#ifndef _WIN32
TEST(ReplacementFileTest, AnInterruptRemovesThePendingFile) {
  TempFolder folder;
  const std::string target = folder.WriteFile("out.mp4", "old bytes");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacementFile replacement;
    if (FAILED(replacement.Create(target.c_str())) || FAILED(WriteText(replacement.Output(), "half")))
      _exit(10);
    raise(SIGTERM);
    _exit(11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ReadWholeFile(target), "old bytes");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});
}

#endif

}  // namespace

// POSIX mode bits; Windows files have none.
#ifndef _WIN32
namespace {

// Gives the permission bits without the file type, or 0 when the file cannot be examined; none of
// the modes expected below is 0.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Replacing a private file must not leave it readable by everyone.
TEST(ReplacementFilePermissionsTest, TheNewFileHasTheTargetsModeFromTheStart) {
  TempFolder folder;
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
    const std::string target = folder.WriteFile("out.mp4", "old");
    // The mode is set explicitly because creation is subject to the process's umask.
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    ReplacementFile replacement;
    ASSERT_EQ(replacement.Create(target.c_str()), S_OK);
    // Checked before Commit, since the new file already holds data while it is being written;
    // setting the mode at the end would leave it open to others until then.
    EXPECT_EQ(ModeOf(replacement.NewPath()), mode) << std::oct << mode;
    ASSERT_EQ(replacement.Commit(), S_OK);
    EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
  }
  // A new target gets what any new file gets.
  const mode_t mask = umask(022);
  umask(mask);
  ReplacementFile fresh;
  ASSERT_EQ(fresh.Create((folder / "fresh.mp4").c_str()), S_OK);
  ASSERT_EQ(fresh.Commit(), S_OK);
  EXPECT_EQ(ModeOf(folder / "fresh.mp4"), 0666u & ~mask);
}

}  // namespace
#endif
