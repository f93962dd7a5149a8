// A word holding a double quote cannot pass through the command line the
// tools parse: both refuse their arguments and write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempFolder.h"

namespace {

// Gives both tools targets with a double quote at the end, in the middle or at the front, and
// compares the folder's listing before and after each pair of runs. The listing is recursive, so a
// file written under a shortened name inside "sub" shows up too. It is sorted because directory
// iteration has no fixed order.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(QuotedArgumentTest, BothToolsRefuseAndWriteNothing) {
  TempFolder folder("quoted");
  const std::string source = folder.WriteFile("in.mp4", "not looked at");
  std::filesystem::create_directory(folder / "sub");
  // The folder "sub" exists, so a missing parent cannot be what stops a write. In the last entry
  // the path is joined first and the quote then put before the whole of it.
  const std::vector<std::string> targets = {
      folder / "sub/OUT q\"uote.mp4",  // once became "sub/OUT q"
      folder / "sub/trail\"",
      "\"" + folder / "sub/lead",
  };
  const std::vector<std::string> before = Entries(folder.Path());
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const testsupport::ProcessResult atomfix =
        testsupport::RunAtomfix({"-source", source, "-target", target});
    EXPECT_EQ(atomfix.exitStatus, 2);
    EXPECT_EQ(atomfix.out, "Invalid arguments\n");
    const testsupport::ProcessResult thumbnailer = testsupport::RunProcess(
        std::string(TEST_BINARY_DIR) + "/thumbnailer", {"-source", source, "-target", target});
    EXPECT_EQ(thumbnailer.exitStatus, 2);
    EXPECT_EQ(thumbnailer.out, "thumbnailer\ninvalid argument\n");
    // Checked after both tools, for each target in turn.
    EXPECT_EQ(Entries(folder.Path()), before);
  }
  // In the source too.
  const testsupport::ProcessResult quotedSource = testsupport::RunAtomfix({"-source", source + "\""});
  EXPECT_EQ(quotedSource.exitStatus, 2);
  EXPECT_EQ(quotedSource.out, "Invalid arguments\n");
}

}  // namespace
