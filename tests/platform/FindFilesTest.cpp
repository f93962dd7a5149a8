/*
 * Tests the wildcard matcher against a table of patterns, then the Win32 file search calls against
 * real entries in a scratch folder. The fixture fills the folder before each test, and its Find
 * helper runs a complete search for one name: clear the last error, search, record the error,
 * close. Tests that walk past the first match hold the search handle themselves and close it at
 * the end. Matches are expected in name order, which is what gives each pattern one definite first
 * result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <unistd.h>

#include "platform/Win32.h"
#include "platform/posix/WildcardMatch.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(WildcardTest, MatchesTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "anything", true},
      {"*", ".hidden", true},
      {"*.mp4", "clip.mp4", true},
      {"*.mp4", "clip.mp4.part", false},
      {"*.mp4", ".mp4", true},
      {"c?ip.mp4", "clip.mp4", true},
      {"c?ip.mp4", "cip.mp4", false},
      {"?", "\xC3\xA9", true},          // one two-byte character
      {"?", "\xF0\x9F\x8E\xAC", true},  // one four-byte character
      {"??", "\xC3\xA9", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*ab", "aab", true},
      {"**", "", true},
      {"?", "", false},
      {"clip [1].mp4", "clip [1].mp4", true},  // brackets are plain characters
      {"clip [1].mp4", "clip 1.mp4", false},
      {"a\\b", "a\\b", true},
      {"Clip.mp4", "clip.mp4", false},
      {"exact", "exact", true},
      {"exact", "exactly", false},
  };
  // The pattern must cover the whole name, so "*.mp4" refuses "clip.mp4.part". "*ab" against "aab"
  // needs a second try: with the star empty, "b" meets the second "a", and only a star that takes
  // the first "a" fits.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

class FindFirstFileTest : public testing::Test {
 protected:
  FindFirstFileTest() {
    // b.mp4 is written before a.mp4, so returning entries in creation order would fail the "*.mp4"
    // row.
    folder_.WriteFile("b.mp4", "12345");
    folder_.WriteFile("a.mp4", "123");
    folder_.WriteFile("notes.txt", "");
    std::filesystem::create_directory(folder_ / "sub");
  }

  // The name found, or "" with the error in *error.
  std::string Find(const std::string& pattern, DWORD* error, WIN32_FIND_DATAA* data) {
    SetLastError(ERROR_SUCCESS);
    // The error is read straight after the search, before FindClose could change it.
    const HANDLE search = FindFirstFileA(pattern.c_str(), data);
    *error = GetLastError();
    if (search == INVALID_HANDLE_VALUE) return "";
    EXPECT_TRUE(FindClose(search));
    return data->cFileName;
  }

  TempFolder folder_;
};

TEST_F(FindFirstFileTest, FindsFirstMatch) {
  struct Case {
    std::string pattern;
    const char* name;  // "" when nothing is found
    DWORD error;
  };
  const Case cases[] = {
      {folder_ / "*.mp4", "a.mp4", 0},
      {folder_ / "b.*", "b.mp4", 0},
      {folder_ / "?otes.txt", "notes.txt", 0},
      {folder_ / "s*", "sub", 0},
      {folder_ / "b.mp4", "b.mp4", 0},
      {folder_ / "sub", "sub", 0},
      {folder_.Path(), nullptr, 0},  // the folder itself, named by its last component
      {folder_ / "*.avi", "", ERROR_FILE_NOT_FOUND},
      {folder_ / "absent.mp4", "", ERROR_FILE_NOT_FOUND},
      {folder_ / "no-folder/*", "", ERROR_PATH_NOT_FOUND},
      {folder_ / "no-folder/a.mp4", "", ERROR_PATH_NOT_FOUND},
      {folder_ / "a.mp4/*", "", ERROR_PATH_NOT_FOUND},
      {"", "", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    WIN32_FIND_DATAA data;
    const std::string found = Find(c.pattern, &error, &data);
    // A null name stands for the scratch folder's own name, which is worked out here from its
    // path; "" is already taken for a failed search.
    const std::string expected =
        c.name != nullptr ? c.name : std::filesystem::path(folder_.Path()).filename().string();
    EXPECT_EQ(found, expected) << c.pattern;
    // The error is compared for failed searches only, so the zeros in the successful rows are not
    // checked.
    if (expected.empty()) {
      EXPECT_EQ(error, c.error) << c.pattern;
    }
  }
}

TEST_F(FindFirstFileTest, ReportsAttributesAndSize) {
  DWORD error = 0;
  WIN32_FIND_DATAA data;
  ASSERT_EQ(Find(folder_ / "a.*", &error, &data), "a.mp4");
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // A FILETIME counts 100 ns steps from 1601, so a present-day time cannot have an empty high
  // half.
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  ASSERT_EQ(Find(folder_ / "su?", &error, &data), "sub");
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FindFirstFileTest, LinkToNowhereIsStillAnEntry) {
  // The target is never created, so a search that followed the link would find nothing, with the
  // wildcard or with the exact name.
  ASSERT_EQ(symlink((folder_ / "absent").c_str(), (folder_ / "dangling").c_str()), 0);
  DWORD error = 0;
  WIN32_FIND_DATAA data;
  EXPECT_EQ(Find(folder_ / "dang*", &error, &data), "dangling");
  EXPECT_EQ(Find(folder_ / "dangling", &error, &data), "dangling");
}

TEST_F(FindFirstFileTest, BareNameSearchesTheCurrentFolder) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path());
  DWORD error = 0;
  WIN32_FIND_DATAA data;
  const std::string found = Find("*.txt", &error, &data);
  // The working folder belongs to the whole process, so it is put back before the result is
  // checked.
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, "notes.txt");
}

TEST_F(FindFirstFileTest, NextWalksTheMatchesInNameOrder) {
  folder_.WriteFile("c.mp4", "");
  folder_.WriteFile("a0.mp4", "");
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((folder_ / "*.mp4").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names = {data.cFileName};
  // A match removed after the search began is passed over.
  std::filesystem::remove(folder_ / "b.mp4");
  while (FindNextFileA(search, &data)) names.push_back(data.cFileName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  // In byte order '.' (0x2E) comes before '0' (0x30), which puts a.mp4 ahead of a0.mp4.
  EXPECT_EQ(names, (std::vector<std::string>{"a.mp4", "a0.mp4", "c.mp4"}));
  // The end of the matches does not end the search: the handle keeps answering ERROR_NO_MORE_FILES
  // until FindClose makes it invalid.
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FindFirstFileTest, NextOfAnExactSearchFindsNoMore) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((folder_ / "a.mp4").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
}

}  // namespace
