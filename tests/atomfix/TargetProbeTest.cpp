/*
 * Runs FileExists and CanWriteFile against real files in a folder that the fixture creates before
 * a test and deletes after it. FileExists has to accept files, folders and wildcard patterns.
 * CanWriteFile has to leave a target's contents and the folder listing as they were, though it
 * clears a read-only mark.
 */
#include "atomfix/rewrite/TargetProbe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/AtomBuilder.h"
#include "tests/support/ClipMaker.h"

namespace {

namespace fs = std::filesystem;

class TargetProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, as several tests use out.mp4 and count on not finding one from
    // another test.
    folder = testsupport::ClipMaker::PathFor(testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string folder;
};

TEST_F(TargetProbeTest, FileExistsSeesFilesFoldersAndPatterns) {
  const std::string file = folder + "/clip.mp4";
  ASSERT_TRUE(testsupport::WriteFileBytes(file, {1, 2, 3}));
  EXPECT_TRUE(FileExists(file.c_str()));
  EXPECT_TRUE(FileExists(folder.c_str()));
  EXPECT_TRUE(FileExists((folder + "/*.mp4").c_str()));
  EXPECT_FALSE(FileExists((folder + "/*.mov").c_str()));
  EXPECT_FALSE(FileExists((folder + "/missing.mp4").c_str()));
}

TEST_F(TargetProbeTest, NewTargetIsCreatedAndRemovedAgain) {
  const std::string target = folder + "/out.mp4";
  EXPECT_TRUE(CanWriteFile(target.c_str()));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(TargetProbeTest, ExistingTargetIsLeftAsItWas) {
  const std::string target = folder + "/out.mp4";
  ASSERT_TRUE(testsupport::WriteFileBytes(target, {1, 2, 3}));
  EXPECT_TRUE(CanWriteFile(target.c_str()));
  // A probe that opened the file with truncation would show up here as size 0.
  EXPECT_EQ(fs::file_size(target), 3u);
}

TEST_F(TargetProbeTest, ReadOnlyTargetLosesItsReadOnlyMark) {
  const std::string target = folder + "/out.mp4";
  ASSERT_TRUE(testsupport::WriteFileBytes(target, {1}));
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(CanWriteFile(target.c_str()));
  // Checked by the mode bits: the tests may run as root, which writes anyway.
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
}

// The folder is empty, so a probe that cleans up by removing its path could delete it; hence the
// second check.
TEST_F(TargetProbeTest, FolderIsNoTarget) {
  EXPECT_FALSE(CanWriteFile(folder.c_str()));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(TargetProbeTest, TargetInAMissingFolderCannotBeWritten) {
  EXPECT_FALSE(CanWriteFile((folder + "/no/such/folder/out.mp4").c_str()));
}

}  // namespace
