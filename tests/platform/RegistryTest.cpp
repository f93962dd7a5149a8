/*
 * Tests a registry kept as .reg text, first through the parser alone and then through the Win32
 * calls that read it. The parser tests hand text straight to RegistryFile and look up keys or
 * values in it. The API tests write the text to a scratch file and name that file in an
 * environment variable, which has to be set before a key is opened. A changed variable or file
 * counts from the next open of a root's subkey, so one test can go through several registries.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/Win32.h"
#include "platform/posix/RegistryFile.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::RegistryFile;
using platform::RegistryValue;

const char kServerKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}\\InprocServer32";

struct ParseCase {
  const char* name;
  const char* text;
  const char* key;
  const char* value;     // "" for the default value
  const char* expected;  // null: no such value
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const ParseCase& row, std::ostream* out) { *out << row.name; }

// The text passes through two levels of escaping. In the Escapes row the C++ literal leaves
// C:\\Program Files\\\"x\" in the file, and the parser turns that into C:\Program Files\"x". In
// LaterValueWins the sections K and k are one key, and "A" and "a" one value, so "2" replaces "1".
// Values under a [-key] heading are dropped with the heading rather than added to a key.
const ParseCase kParseCases[] = {
    {"DefaultValue",
     "Windows Registry Editor Version 5.00\n\n"
     "[HKEY_CLASSES_ROOT\\CLSID\\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}\\InprocServer32]\n"
     "@=\"/opt/libframecapture.so\"\n",
     kServerKey, "", "/opt/libframecapture.so"},
    {"KeyAndValueIgnoreCase", "[hkey_local_machine\\SOFTWARE\\vestrel\\Torvane]\n\"PATH\"=\"/srv/t\"\n",
     "HKEY_LOCAL_MACHINE\\Software\\Vestrel\\TORVANE", "Path", "/srv/t"},
    {"Escapes", "[HKEY_LOCAL_MACHINE\\K]\n\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\n",
     "HKEY_LOCAL_MACHINE\\K", "Path", "C:\\Program Files\\\"x\""},
    {"CrLfAndBlanks", "[HKEY_LOCAL_MACHINE\\K]\r\n  \"A\" = \"1\"  \r\n", "HKEY_LOCAL_MACHINE\\K", "A", "1"},
    {"LaterValueWins", "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n[HKEY_LOCAL_MACHINE\\k]\n\"a\"=\"2\"\n",
     "HKEY_LOCAL_MACHINE\\K", "A", "2"},
    {"MissingValue", "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n", "HKEY_LOCAL_MACHINE\\K", "B", nullptr},
    {"OtherKeysValuesStayApart", "[HKEY_LOCAL_MACHINE\\K\\Sub]\n\"A\"=\"1\"\n", "HKEY_LOCAL_MACHINE\\K", "A",
     nullptr},
    {"NonStringValueSkipped", "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:00000001\n", "HKEY_LOCAL_MACHINE\\K", "A",
     nullptr},
    {"CommentSkipped", "[HKEY_LOCAL_MACHINE\\K]\n;\"A\"=\"1\"\n", "HKEY_LOCAL_MACHINE\\K", "A", nullptr},
    {"UnclosedQuoteSkipped", "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\n", "HKEY_LOCAL_MACHINE\\K", "A", nullptr},
    {"ValueBeforeAnySection", "\"A\"=\"1\"\n[HKEY_LOCAL_MACHINE\\K]\n", "HKEY_LOCAL_MACHINE\\K", "A",
     nullptr},
    {"DeletedKeySkipped", "[-HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n", "HKEY_LOCAL_MACHINE\\K", "A", nullptr},
};

class RegistryParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(RegistryParseTest, FindsTheValue) {
  const ParseCase& row = GetParam();
  const RegistryFile file = RegistryFile::Parse(row.text);
  // The list is kept in a variable for the rest of the test, so the pointer obtained from it below
  // can still be read.
  const std::vector<RegistryValue> values = file.ValuesOf(row.key);
  const RegistryValue* value = platform::FindRegistryValue(values, row.value);
  if (row.expected == nullptr) {
    EXPECT_EQ(value, nullptr);
  } else {
    // Fatal on purpose: the next line dereferences the pointer.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data, row.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The single section has no values, yet each key on the way to it exists. Lookups ignore case but
// compare whole components, so "CLS" does not match "CLSID".
TEST(RegistryParseTest, SectionsImplyTheKeysAboveThem) {
  const RegistryFile file = RegistryFile::Parse("[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\n");
  EXPECT_TRUE(file.HasKey("HKEY_CLASSES_ROOT\\clsid\\{x}"));
  EXPECT_TRUE(file.HasKey("HKEY_CLASSES_ROOT\\CLSID"));
  EXPECT_FALSE(file.HasKey("HKEY_CLASSES_ROOT\\CLS"));  // a key name, not a text prefix
  EXPECT_FALSE(file.HasKey("HKEY_LOCAL_MACHINE\\CLSID"));
}

// Points TORVANE_REGISTRY at a file of the test's own for the test's duration.
class RegistryApiTest : public testing::Test {
 protected:
  void UseRegistry(const std::string& text) {
    // setenv copies the string, so the temporary path may end with this statement. The final 1
    // overwrites an earlier setting, which lets a test call this more than once.
    setenv(RegistryFile::kEnvironmentVariable, folder_.WriteFile("test.reg", text).c_str(), 1);
  }
  // The environment belongs to the process, so without this a later test would still be directed
  // to this test's file.
  void TearDown() override { unsetenv(RegistryFile::kEnvironmentVariable); }

  TempFolder folder_;
};

TEST_F(RegistryApiTest, OpensKeysIgnoringCaseAndReadsStrings) {
  UseRegistry("[HKEY_LOCAL_MACHINE\\Software\\Vestrel\\TORVANE]\n\"Path\"=\"/srv/torvane\"\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VESTREL\\torvane", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  BYTE data[255];
  DWORD size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "path", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "/srv/torvane");
  EXPECT_EQ(size, 13u);  // the terminator counts
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The size is both input and output: the query above left 13 in it, so the capacity has to be
  // set again before the buffer is reused.
  size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(key, "XAppPath", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Closing makes the handle invalid, so a second close is reported as an error.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryApiTest, ValueLongerThanTheBufferIsMoreData) {
  UseRegistry("[HKEY_LOCAL_MACHINE\\K]\n\"Long\"=\"" + std::string(300, 'x') + "\"\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  BYTE data[255];
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  // 300 characters and the terminator make 301 bytes. The call fails but still reports the size
  // that a second attempt would need.
  EXPECT_EQ(size, 301u);
  size = 0;
  // A null buffer asks for the size alone, so this succeeds although the size passed in is 0.
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 301u);
  RegCloseKey(key);
}

// The file is read up to 1 MiB: a larger one, or one without end, is
// refused instead of filling the memory; one of exactly 1 MiB is read.
TEST_F(RegistryApiTest, FileOfMoreThanOneMebibyteIsRefused) {
  const std::string section = "[HKEY_LOCAL_MACHINE\\K]\n\"V\"=\"v\"\n";
  // The padding is one comment line. The 2 subtracted covers its ';' and its newline, so section
  // and padding together are exactly kMaxBytes long.
  const std::string padding = ";" + std::string(RegistryFile::kMaxBytes - section.size() - 2, 'p') + "\n";
  HKEY key = nullptr;
  UseRegistry(section + padding);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // One more newline takes the file one byte over the limit.
  UseRegistry(section + padding + "\n");
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_FILE_TOO_LARGE);
  // The variable still held the handle closed above, so null here shows that the failing open
  // cleared it.
  EXPECT_EQ(key, nullptr);
  // This device never reaches an end, so the limit has to be applied to the bytes actually read.
  setenv(RegistryFile::kEnvironmentVariable, "/dev/zero", 1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_FILE_TOO_LARGE);
}

TEST_F(RegistryApiTest, MissingKeyAndMissingFile) {
  UseRegistry("[HKEY_LOCAL_MACHINE\\K]\n");
  // A non-null start value, so the check below shows that a failed open writes null.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Other", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // K exists under HKEY_LOCAL_MACHINE only; the same name under another root is a different key.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "K", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // A missing file gives the same error as a missing key, so callers see an empty registry.
  setenv(RegistryFile::kEnvironmentVariable, (folder_ / "absent.reg").c_str(), 1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, SubKeyOfAnOpenKey) {
  UseRegistry("[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\n@=\"/m.so\"\n");
  HKEY classes = nullptr;
  HKEY server = nullptr;
  // CLSID has no section of its own and opens because a deeper section implies it. The next open
  // then resolves its path from this handle instead of a root.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(classes, "{x}\\inprocserver32", 0, KEY_READ, &server), ERROR_SUCCESS);
  BYTE data[16];
  DWORD size = sizeof data;
  // A null value name asks for the key's default value, which the file writes as @.
  EXPECT_EQ(RegQueryValueExA(server, nullptr, nullptr, nullptr, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "/m.so");
  RegCloseKey(server);
  RegCloseKey(classes);
}

TEST(RegistryDefaultPathTest, LiesBelowTheExecutablesParent) {
  unsetenv(RegistryFile::kEnvironmentVariable);
  const std::string bin = std::filesystem::canonical(TEST_BINARY_DIR).string();
  // The comparison is textual: the path keeps its ".." unresolved, so the expected string spells
  // it out too.
  EXPECT_EQ(RegistryFile::DefaultPath(), bin + "/../etc/torvane/registry.reg");
}

}  // namespace
