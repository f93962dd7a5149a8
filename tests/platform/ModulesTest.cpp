/*
 * Tests how Windows module names turn into POSIX library paths, and how loading, export lookup and
 * file name queries behave with such names. The mapping is checked as plain text, while the search
 * cases load real test libraries that must already lie in TEST_BINARY_DIR. A successful load is
 * confirmed by asking the module for its own path and is then freed, so no case leaves its
 * reference behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/Win32.h"
#include "platform/posix/ModuleName.h"

namespace {

// Canonical because loaded paths are compared as text, and a link in the build path would make
// equal places look different. It must stay above kSearchCases, whose initialisers use it: objects
// in one file are initialised in order of definition.
const std::string kBin = std::filesystem::canonical(TEST_BINARY_DIR).string();

struct MappingCase {
  const char* windowsName;
  const char* posixPath;
};

// Only the extension is compared without regard to case; the rest of the name keeps its spelling.
// A path that ends in a separator has no last component, so it gains neither "lib" nor ".so".
const MappingCase kMappingCases[] = {
    {"tqjpeg.dll", "libtqjpeg.so"},
    {"TQJPEG.DLL", "libTQJPEG.so"},                // the extension in any case
    {"tqjpeg", "libtqjpeg.so"},                    // Windows adds ".dll"
    {"C:\\Mod\\Codec.dll", "C:/Mod/libCodec.so"},  // only the last component is mapped
    {"/opt/x\\y.dll", "/opt/x/liby.so"},
    {"libz.so.1", "libz.so.1"},  // already a POSIX name
    {"/usr/lib/libm.so", "/usr/lib/libm.so"},
    {"folder\\", "folder/"},
};

TEST(ModuleNameTest, MapsTheLastComponent) {
  for (const MappingCase& row : kMappingCases) {
    EXPECT_EQ(platform::PosixModulePath(row.windowsName), row.posixPath) << row.windowsName;
  }
}

std::string LoadedPath(HMODULE module) {
  // Zeroed, so the result is an empty string if the call writes nothing.
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

struct SearchCase {
  const char* name;
  std::string request;
  std::string loadedFrom;  // empty: the load fails with ERROR_MOD_NOT_FOUND
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

const SearchCase kSearchCases[] = {
    {"BareNameBesideExecutable", "thumbtest_plain.dll", kBin + "/libthumbtest_plain.so"},
    {"BareNameWithoutExtension", "thumbtest_plain", kBin + "/libthumbtest_plain.so"},
    {"PosixBareName", "libthumbtest_plain.so", kBin + "/libthumbtest_plain.so"},
    {"WindowsFolderPath", kBin + "\\thumbtest-subfolder\\thumbtest_subfolder.dll",
     kBin + "/thumbtest-subfolder/libthumbtest_subfolder.so"},
    // A folder is searched alone, even when the same name lies beside the program.
    {"FolderPathOnly", kBin + "/thumbtest-subfolder/thumbtest_plain.dll", ""},
    // A bare name is not looked for in sub-folders.
    {"BareNameOnlyInSubfolder", "thumbtest_subfolder.dll", ""},
    {"Missing", "thumbtest_missing.dll", ""},
    {"Empty", "", ""},
};

class ModuleSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(ModuleSearchTest, LoadsFromTheExpectedPlace) {
  const SearchCase& row = GetParam();
  // Cleared so that the error checked below cannot be left over from an earlier case.
  SetLastError(ERROR_SUCCESS);
  HMODULE module = LoadLibraryA(row.request.c_str());
  if (row.loadedFrom.empty()) {
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    return;
  }
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadedPath(module), row.loadedFrom);
  EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleSearchTest, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModulesTest, NullNameIsAnInvalidParameter) {
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ModulesTest, ResolvesExportsAndReportsMissingOnes) {
  HMODULE module = LoadLibraryA("thumbtest_plain.dll");
  ASSERT_NE(module, nullptr);
  // The cast passes through void (*)(), which GCC accepts as a neutral function type and so gives
  // no warning about mismatched signatures.
  auto marker = reinterpret_cast<int32_t (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "TestModuleMarker")));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker(), 4711);
  EXPECT_EQ(GetProcAddress(module, "JpegEncode"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(ModulesTest, ExecutableFileName) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::string(path), kBin + "/platform_tests");
  EXPECT_EQ(length, std::string(path).size());
}

TEST(ModulesTest, ExecutableFileNameCutToTheBuffer) {
  // Filled with 'x' so that a missing terminator would show up in the comparison.
  char path[5] = {'x', 'x', 'x', 'x', 'x'};
  // Five bytes hold four characters and the terminator, yet the call returns 5: a result equal to
  // the buffer size tells the caller that the path was cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof path), 5u);
  EXPECT_EQ(std::string(path), kBin.substr(0, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
