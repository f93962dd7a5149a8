// Where the programs look for their registry file, on folder trees laid out
// as the build tree, a self-contained installation and a system installation
// (also one unpacked under a scratch root) lay them out.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/InstallLayout.h"
#include "tests/support/TempFolder.h"

namespace {

struct RegistryLocationCase {
  const char* name;
  std::vector<std::string> files;  // created below the scratch folder
  std::string programFolder;       // the executable's folder, below the scratch folder
  std::string expected;            // below the scratch folder
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const RegistryLocationCase& row, std::ostream* out) { *out << row.name; }

const RegistryLocationCase kRegistryLocationCases[] = {
    {"OwnPrefix", {"opt/etc/torvane/registry.reg"}, "opt/bin", "opt/bin/../etc/torvane/registry.reg"},
    {"SystemTree", {"etc/torvane/registry.reg"}, "usr/bin", "etc/torvane/registry.reg"},
    // A file under the prefix itself still wins, as for every other prefix.
    {"UsrPrefixWithItsOwnFile",
     {"usr/etc/torvane/registry.reg", "etc/torvane/registry.reg"},
     "usr/bin",
     "usr/bin/../etc/torvane/registry.reg"},
    // Only a prefix named usr has its configuration beside it.
    {"OtherPrefixIgnoresTheParentsEtc",
     {"etc/torvane/registry.reg"},
     "opt/bin",
     "opt/bin/../etc/torvane/registry.reg"},
    {"NoFileAnywhere", {}, "usr/bin", "usr/bin/../etc/torvane/registry.reg"},
    // A folder of that name is no registry file.
    {"FolderInsteadOfFile", {"etc/torvane/registry.reg/x"}, "usr/bin", "usr/bin/../etc/torvane/registry.reg"},
};

class RegistryLocationTest : public testing::TestWithParam<RegistryLocationCase> {};

TEST_P(RegistryLocationTest, FindsTheInstallationsFile) {
  const RegistryLocationCase& row = GetParam();
  TempFolder root("install-layout");
  ASSERT_FALSE(root.Path().empty());
  for (const std::string& file : row.files) {
    std::filesystem::create_directories(std::filesystem::path(root / file).parent_path());
    root.WriteFile(file, "Windows Registry Editor Version 5.00\n");
  }
  std::filesystem::create_directories(root / row.programFolder);
  EXPECT_EQ(platform::RegistryPathFor(root / row.programFolder), root / row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryLocationTest, testing::ValuesIn(kRegistryLocationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sandbox that shows /usr and not /etc: the copy beside the modules is
// found; where /etc shows, its file, which an administrator may edit, wins.
TEST(RegistryLocationTest, CopyBesideTheModulesServesWhenEtcIsHidden) {
  TempFolder root("install-layout");
  ASSERT_FALSE(root.Path().empty());
  std::filesystem::create_directories(root / "usr/bin");
  const std::string modules = platform::ModulesFolderFor(root / "usr/bin");
  std::filesystem::create_directories(modules);
  const std::string copy = modules + "/registry.reg";
  root.WriteFile(std::filesystem::relative(copy, root.Path()).string(),
                 "Windows Registry Editor Version 5.00\n");
  EXPECT_EQ(platform::RegistryPathFor(root / "usr/bin"), copy);

  std::filesystem::create_directories(root / "etc/torvane");
  root.WriteFile("etc/torvane/registry.reg", "Windows Registry Editor Version 5.00\n");
  EXPECT_EQ(platform::RegistryPathFor(root / "usr/bin"), root / "etc/torvane/registry.reg");
}

TEST(RegistryLocationTest, UnknownExecutableFolder) {
  EXPECT_EQ(platform::RegistryPathFor(""), "");
  EXPECT_EQ(platform::ModulesFolderFor(""), "");
}

}  // namespace
