#include <gtest/gtest.h>

#include <filesystem>

#include "common/File.h"
#include "tests/atomfix/MovieFixture.h"

namespace atomfixtest {
namespace {

// The rewrite must never write its own source, whatever path names it.
TEST(SameFileTest, EveryPathToTheSourceIsTheSameFile) {
  const std::string source = WriteTempFile(Bytes(16, 1));
  const std::string folder = std::filesystem::path(source).parent_path().string();
  const std::string hardLink = source + ".hard";
  const std::string softLink = source + ".soft";
  std::filesystem::create_hard_link(source, hardLink);
  std::filesystem::create_symlink(source, softLink);
  EXPECT_TRUE(IsSameFile(source.c_str(), source.c_str()));
  EXPECT_TRUE(IsSameFile(source.c_str(), hardLink.c_str()));
  EXPECT_TRUE(IsSameFile(softLink.c_str(), source.c_str()));
  EXPECT_TRUE(IsSameFile(source.c_str(),
                         (folder + "/./" + std::filesystem::path(source).filename().string()).c_str()));
}

TEST(SameFileTest, OtherOrMissingFilesAreNot) {
  const std::string source = WriteTempFile(Bytes(16, 1));
  // Same bytes in a separate file: equal content must not count as identity.
  const std::string copy = WriteTempFile(Bytes(16, 1));
  EXPECT_FALSE(IsSameFile(source.c_str(), copy.c_str()));
  EXPECT_FALSE(IsSameFile(source.c_str(), (source + ".missing").c_str()));
}

// The check asks about the file that was read: a name that another file
// took since is not it, a new link to it is.
TEST(SameFileTest, AnOpenFileIsKnownByItselfNotByItsName) {
  const std::string source = WriteTempFile(Bytes(16, 1));
  File open;
  ASSERT_EQ(open.Open(source.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ), S_OK);
  EXPECT_TRUE(IsSameFile(open, source.c_str()));
  const std::string moved = source + ".moved";
  std::filesystem::rename(source, moved);
  std::filesystem::copy_file(WriteTempFile(Bytes(16, 1)), source);
  EXPECT_FALSE(IsSameFile(open, source.c_str()));
  EXPECT_TRUE(IsSameFile(open, moved.c_str()));
  File closed;
  EXPECT_FALSE(IsSameFile(closed, moved.c_str()));
}

}  // namespace
}  // namespace atomfixtest
