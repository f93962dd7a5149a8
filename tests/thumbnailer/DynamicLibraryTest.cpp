/*
 * Checks how DynamicLibrary finds, binds and lets go of a module. TestLibrary supplies the two
 * virtual hooks, counts their calls and reports which file was loaded. A table drives the search
 * by folder, another the product path read from a TestRegistry, and separate tests load a server
 * by class id. Across them runs one rule: a module whose entry points cannot be resolved is not
 * kept, and a module already held is not replaced until it is unloaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "stillframe/DynamicLibrary.h"
#include "tests/thumbnailer/TestRegistry.h"

namespace {

using thumbnailertest::TestRegistry;

// Canonical because module paths are compared with it as text, where a symbolic link or a dot
// segment would make a difference. It must stay above the tables, which build their paths from it
// during static initialisation.
const std::string kBin = std::filesystem::canonical(TEST_BINARY_DIR).string();

// Binds one export by name, or nothing when requiredExport is null.
class TestLibrary : public DynamicLibrary {
 public:
  explicit TestLibrary(const char* requiredExport = nullptr) : requiredExport_(requiredExport) {}
  // Unloading belongs in this destructor: once it has finished, a virtual call would no longer
  // reach the ClearEntryPoints defined here.
  ~TestLibrary() override { (void)Unload(); }  // S_FALSE when nothing loaded

  void ClearEntryPoints() override {
    ++clears;
    entry = nullptr;
  }
  // The result decides whether the freshly loaded module is kept. With no export required it
  // succeeds at once, so the search tests depend on the file alone.
  HRESULT ResolveEntryPoints() override {
    ++resolves;
    if (requiredExport_ == nullptr) return S_OK;
    entry = Export(requiredExport_);
    return entry == nullptr ? E_FAIL : S_OK;
  }

  // Gives an empty text while no module is held, which is what a search case expects when nothing
  // is to be loaded.
  std::string ModulePath() const {
    char path[MAX_PATH] = {};
    if (Module() != nullptr) GetModuleFileNameA(Module(), path, MAX_PATH);
    return path;
  }

  int clears = 0;
  int resolves = 0;
  FARPROC entry = nullptr;

 private:
  const char* requiredExport_;
};

// Names no base folder, so the sub-path and file name are used as they stand, relative or
// absolute.
constexpr auto kNoFolder = static_cast<LibraryFolder>(0);

// One call of LoadFromFolder with its arguments, and the file that must end up loaded.
struct SearchCase {
  const char* name;
  LibraryFolder kind;
  std::string subPath;
  const char* fileName;
  bool bareNameFirst;
  std::string loadedFrom;  // empty: nothing is loaded
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

const SearchCase kSearchCases[] = {
    {"BareNameBesideExecutable", LibraryFolder::SystemFolder, "", "thumbtest_plain.dll", true,
     kBin + "/libthumbtest_plain.so"},
    // Not found by bare name: the system folder (where the modules are
    // installed) and the sub-path are tried next.
    {"SystemFolderFallback", LibraryFolder::SystemFolder, "thumbtest-subfolder", "thumbtest_subfolder.dll",
     true, kBin + "/thumbtest-subfolder/libthumbtest_subfolder.so"},
    // Without a folder the path is relative: here just the name again.
    {"NoFolderLeavesTheName", kNoFolder, "", "thumbtest_plain.dll", false, kBin + "/libthumbtest_plain.so"},
    // The bare name is not tried unless asked for; the relative path misses.
    {"BareNameNotTriedWhenNotAsked", kNoFolder, "nowhere", "thumbtest_plain.dll", false, ""},
    {"NoFolderKindTakesThePathAsGiven", kNoFolder, kBin, "thumbtest_plain.dll", false,
     kBin + "/libthumbtest_plain.so"},
    {"MissingEverywhere", LibraryFolder::SystemFolder, "", "thumbtest_missing.dll", true, ""},
};

class LoadFromFolderTest : public testing::TestWithParam<SearchCase> {};

TEST_P(LoadFromFolderTest, LoadsFromTheExpectedPlace) {
  const SearchCase& row = GetParam();
  TestLibrary library;
  // S_OK is expected even where no module is found, so the result alone does not tell; the
  // module's path and the number of resolve calls do.
  EXPECT_EQ(library.LoadFromFolder(row.kind, row.subPath.c_str(), row.fileName, row.bareNameFirst), S_OK);
  EXPECT_EQ(library.ModulePath(), row.loadedFrom);
  EXPECT_EQ(library.resolves, row.loadedFrom.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadFromFolderTest, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DynamicLibraryTest, ModuleWithoutTheExportsIsUnloadedAgain) {
  // The module is found but lacks this export, so ResolveEntryPoints fails after the load.
  // LoadFromFolder still answers S_OK, and the empty module handle is the sign of the failure.
  TestLibrary library("JpegEncode");
  EXPECT_EQ(library.LoadFromFolder(LibraryFolder::SystemFolder, "", "thumbtest_plain.dll", true), S_OK);
  EXPECT_EQ(library.Module(), nullptr);
  EXPECT_EQ(library.resolves, 1);
  EXPECT_EQ(library.clears, 1);
  EXPECT_EQ(library.Unload(), S_FALSE);
}

TEST(DynamicLibraryTest, HeldModuleIsKeptAndUnloadedOnce) {
  TestLibrary library("TestModuleMarker");
  EXPECT_EQ(library.Unload(), S_FALSE);
  ASSERT_EQ(library.LoadFromFolder(LibraryFolder::SystemFolder, "", "thumbtest_plain.dll", true), S_OK);
  ASSERT_NE(library.entry, nullptr);
  const HMODULE held = library.Module();
  // While a module is held, both ways of loading answer S_FALSE and leave it alone, although this
  // path names a different module.
  EXPECT_EQ(library.LoadFromFolder(kNoFolder, kBin.c_str(), "thumbtest_fakecodec.dll", false), S_FALSE);
  EXPECT_EQ(library.LoadFromClsid(CLSID{}), S_FALSE);
  EXPECT_EQ(library.Module(), held);
  // The first Unload gives S_OK and clears the entry point, which would otherwise point into a
  // module that is gone. The next one has nothing to release and gives S_FALSE.
  EXPECT_EQ(library.Unload(), S_OK);
  EXPECT_EQ(library.Module(), nullptr);
  EXPECT_EQ(library.entry, nullptr);
  EXPECT_EQ(library.Unload(), S_FALSE);
}

// The registry's content as text, and the path and special folder GetProductPath must give for it.
struct ProductPathCase {
  const char* name;
  std::string registry;
  const char* expected;
  int specialFolder;  // after the call; -1: left alone
};

void PrintTo(const ProductPathCase& row, std::ostream* out) { *out << row.name; }

const std::string kProductKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vestrel\\TORVANE]\n";

const ProductPathCase kProductPathCases[] = {
    {"NoValues", "", "Vestrel\\TORVANE", CSIDL_PROGRAM_FILES},
    {"Path", kProductKey + "\"Path\"=\"/srv/torvane\"\n\"XAppPath\"=\"/x\"\n", "/srv/torvane", -1},
    {"XAppPath", kProductKey + "\"XAppPath\"=\"/x\"\n", "/x", -1},
    {"EmptyPath", kProductKey + "\"Path\"=\"\"\n\"XAppPath\"=\"/x\"\n", "/x", -1},
    // A value of 255 bytes or more (terminator included) cannot be read.
    {"LongPathIsAbsent", kProductKey + "\"Path\"=\"" + std::string(300, 'p') + "\"\n", "Vestrel\\TORVANE",
     CSIDL_PROGRAM_FILES},
    {"LongestReadablePath", kProductKey + "\"Path\"=\"" + std::string(254, 'p') + "\"\n", "",
     -1},  // expected text built in the test
};

class GetProductPathTest : public testing::TestWithParam<ProductPathCase> {};

TEST_P(GetProductPathTest, ReadsTheRegistry) {
  const ProductPathCase& row = GetParam();
  TestRegistry registry(row.registry);
  TestLibrary library;
  char buffer[MAX_PATH];
  // Starts at -1 to tell a folder that was set from one left alone. The fallback path is relative
  // and comes with CSIDL_PROGRAM_FILES as its base; a path from the registry is complete without
  // one.
  int specialFolder = -1;
  EXPECT_EQ(library.GetProductPath(&specialFolder, buffer), buffer);
  // The row holds a plain pointer, which cannot own a string built at run time, so the long text
  // is made here.
  const std::string expected = row.expected[0] == '\0' ? std::string(254, 'p') : row.expected;
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(specialFolder, row.specialFolder);
}

INSTANTIATE_TEST_SUITE_P(Table, GetProductPathTest, testing::ValuesIn(kProductPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DynamicLibraryTest, ProductFolderFromTheRegistry) {
  TestRegistry registry(kProductKey + "\"Path\"=\"" + kBin + "\"\n");
  TestLibrary library;
  // The sub-path may be null: the module is then looked for directly in the product folder.
  EXPECT_EQ(library.LoadFromFolder(LibraryFolder::ProductFolder, nullptr, "thumbtest_plain.dll", false),
            S_OK);
  EXPECT_EQ(library.ModulePath(), kBin + "/libthumbtest_plain.so");
}

// {0A1B2C3D-0000-4000-8000-0000000000AA}
const CLSID kTestClass = {0x0A1B2C3D, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA}};
// The same id as kTestClass in the form the registry uses for its keys. The two must be changed
// together, or the registered server is not found.
const char kTestClassText[] = "{0A1B2C3D-0000-4000-8000-0000000000AA}";

TEST(LoadFromClsidTest, LoadsTheRegisteredServer) {
  TestRegistry registry(TestRegistry::Server(kTestClassText, kBin + "/libthumbtest_plain.so"));
  TestLibrary library("TestModuleMarker");
  EXPECT_EQ(library.LoadFromClsid(kTestClass), S_OK);
  EXPECT_EQ(library.ModulePath(), kBin + "/libthumbtest_plain.so");
}

// LoadFromClsid reports what LoadFromFolder passes over with S_OK. It gives E_FAIL when the class
// is not registered, when the registered file is missing, and when the module lacks the export, in
// which case the module is released too.
TEST(LoadFromClsidTest, Failures) {
  {
    TestRegistry registry("");
    TestLibrary library;
    EXPECT_EQ(library.LoadFromClsid(kTestClass), E_FAIL);
  }
  {
    TestRegistry registry(TestRegistry::Server(kTestClassText, kBin + "/libthumbtest_missing.so"));
    TestLibrary library;
    EXPECT_EQ(library.LoadFromClsid(kTestClass), E_FAIL);
  }
  {
    TestRegistry registry(TestRegistry::Server(kTestClassText, kBin + "/libthumbtest_plain.so"));
    TestLibrary library("JpegEncode");
    EXPECT_EQ(library.LoadFromClsid(kTestClass), E_FAIL);  // ResolveEntryPoints' failure
    EXPECT_EQ(library.Module(), nullptr);
  }
}

}  // namespace
