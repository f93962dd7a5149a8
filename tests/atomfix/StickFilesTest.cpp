// The stick mode's work on real folders: names taken exclusively and given
// back, folders made as needed, numbers read from a folder, wildcard
// sources expanded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atomfix/stick/SourceList.h"
#include "atomfix/stick/StickFolders.h"
#include "common/TakenName.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so a lost file fails the comparisons below.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TakenNameTest, TakesOnlyAFreeNameAndGivesBackOnlyItsOwn) {
  TempFolder folder("taken-name");
  const std::string existing = folder.WriteFile("M4V00001.MP4", "an owner's video");
  {
    // The inner scope ends before the file is checked, so the destructor's work is part of the
    // test: after a refused Take it must not delete the owner's file.
    TakenName taken;
    EXPECT_EQ(taken.Take(existing), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    EXPECT_FALSE(taken.IsHeld());
  }
  // Refused, the name's file was not touched.
  EXPECT_EQ(ReadWholeFile(existing), "an owner's video");

  const std::string free = folder / "M4V00002.MP4";
  {
    TakenName taken;
    ASSERT_EQ(taken.Take(free), S_OK);
    EXPECT_TRUE(fs::exists(free));
    // The name is held by a real, empty file, which is what makes a second Take fail.
    EXPECT_EQ(fs::file_size(free), 0u);
    TakenName second;
    EXPECT_EQ(second.Take(free), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  }
  EXPECT_FALSE(fs::exists(free)) << "a name taken and never kept is given back";

  {
    TakenName taken;
    ASSERT_EQ(taken.Take(free), S_OK);
    // Keep must come before the scope ends; after it the destructor leaves the file alone.
    taken.Keep();
  }
  EXPECT_TRUE(fs::exists(free));
}

TEST(StickFoldersTest, FoldersAreMadeAsNeeded) {
  TempFolder root("stick-folders");
  std::string made;
  ASSERT_EQ(MakeStickFolder(root.Path(), "MP_ROOT/100MNV01", &made), S_OK);
  EXPECT_TRUE(fs::is_directory(root / "MP_ROOT/100MNV01"));
  // The expected path is joined one folder at a time, so it has the platform's separator although
  // the layout is written with '/'.
  EXPECT_EQ(made, JoinPath(JoinPath(root.Path(), "MP_ROOT"), "100MNV01"));
  // Again, with the folders there and a file beside them.
  root.WriteFile("MP_ROOT/100MNV01/M4V00003.MP4", "kept");
  ASSERT_EQ(MakeStickFolder(root.Path(), "MP_ROOT/100MNV01", &made), S_OK);
  EXPECT_EQ(ReadWholeFile(root / "MP_ROOT/100MNV01/M4V00003.MP4"), "kept");

  root.WriteFile("VIDEO", "a file where the folder should be");
  EXPECT_EQ(MakeStickFolder(root.Path(), "VIDEO", &made), E_ACCESSDENIED);
  // Only folders below the root are made. A missing root is an error and stays missing, so a wrong
  // path does not turn into a new tree.
  EXPECT_EQ(MakeStickFolder(root / "missing", "VIDEO", &made), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(StickFoldersTest, LargestNumberCountsVideosAndThumbnailsInAnyCase) {
  TempFolder folder("stick-numbers");
  EXPECT_EQ(LargestNumberIn(folder.Path(), "M4V", ".MP4", ".THM"), 0u);
  // For M4V only 3 and 12 count: M4V00050 has neither extension, MAQ00090 another prefix, and
  // M4V0100 four digits instead of five.
  for (const char* name :
       {"M4V00003.MP4", "m4v00012.thm", "M4V00050.JPG", "MAQ00090.MP4", "M4V0100.MP4", "notes"}) {
    folder.WriteFile(name, "");
  }
  // Raises the largest number from 12 to 77; counting files alone would leave it at 12.
  fs::create_directory(folder / "M4V00077.MP4");  // a folder holds its name too
  EXPECT_EQ(LargestNumberIn(folder.Path(), "M4V", ".MP4", ".THM"), 77u);
  EXPECT_EQ(LargestNumberIn(folder.Path(), "MAQ", ".MP4", ".THM"), 90u);
  // A missing folder gives 0, the same as an empty one, so the result does not tell the two apart.
  EXPECT_EQ(LargestNumberIn(folder / "missing", "M4V", ".MP4", ".THM"), 0u);
  EXPECT_TRUE(NameIsTaken(folder / "notes"));
  EXPECT_FALSE(NameIsTaken(folder / "M4V00004.MP4"));
  uint64_t freeBytes = 0;
  EXPECT_EQ(FreeBytesOf(folder.Path(), &freeBytes), S_OK);
  EXPECT_GT(freeBytes, 0u);
  EXPECT_TRUE(FAILED(FreeBytesOf(folder / "missing", &freeBytes)));
}

TEST(SourceListTest, PatternsBecomeTheFilesTheyMatchInNameOrder) {
  TempFolder folder("source-list");
  for (const char* name : {"b.mp4", "a.mp4", "c.MP4", "a.mp4.part"}) folder.WriteFile(name, "");
  fs::create_directory(folder / "d.mp4");  // folders are no sources
  // Each argument is expanded in its place, and only the matches of one pattern are sorted. A
  // plain name passes through without having to exist, and a pattern without matches stays as
  // typed. A pattern must cover the whole name, which leaves out a.mp4.part.
  const std::vector<std::string> expanded =
      ExpandSources({folder / "*.mp4", "plain.mp4", folder / "?.MP4", folder / "none*.mp4"});
#ifdef _WIN32
  // Windows matches names ignoring their case.
  const std::vector<std::string> expected = {folder / "a.mp4", folder / "b.mp4",    folder / "c.MP4",
                                             "plain.mp4",      folder / "a.mp4",    folder / "b.mp4",
                                             folder / "c.MP4", folder / "none*.mp4"};
#else
  // With case respected, *.mp4 misses c.MP4 and ?.MP4 finds nothing else. On Windows both patterns
  // match all three files, which are then listed twice: duplicates are kept.
  const std::vector<std::string> expected = {folder / "a.mp4", folder / "b.mp4", "plain.mp4",
                                             folder / "c.MP4", folder / "none*.mp4"};
#endif
  EXPECT_EQ(expanded, expected);
  EXPECT_TRUE(HasWildcard("*.mp4"));
  EXPECT_TRUE(HasWildcard("dir/clip?.mp4"));
  // Only the last part of a path can be a pattern; a star in a folder's name does not count.
  EXPECT_FALSE(HasWildcard("dir*/clip.mp4"));
  EXPECT_FALSE(HasWildcard("clip.mp4"));
}

TEST(SourceListTest, AFileNamedLikeAPatternIsItself) {
#ifdef _WIN32
  GTEST_SKIP() << "no Windows name holds '*'";
#endif
  TempFolder folder("source-literal");
  folder.WriteFile("star*.mp4", "");
  folder.WriteFile("starry.mp4", "");
  // An existing file with exactly this name wins over the pattern, or starry.mp4 would be listed
  // as well.
  EXPECT_EQ(ExpandSources({folder / "star*.mp4"}), (std::vector<std::string>{folder / "star*.mp4"}));
}

}  // namespace
