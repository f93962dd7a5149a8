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
  const std::string copy = WriteTempFile(Bytes(16, 1));
  EXPECT_FALSE(IsSameFile(source.c_str(), copy.c_str()));
  EXPECT_FALSE(IsSameFile(source.c_str(), (source + ".missing").c_str()));
}

}  // namespace
}  // namespace atomfixtest
