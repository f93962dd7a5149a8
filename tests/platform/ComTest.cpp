/*
 * Exercises the COM layer from class id to created object. The fixture writes a small registry
 * file and points an environment variable at it; CoCreateInstance then finds the module there,
 * loads it and asks its class factory for the object that the test planted in the module
 * beforehand. The tests follow the reference counts and the balance of CoInitialize and
 * CoUninitialize, and expect a distinct error for each stage that can fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "platform/Win32.h"
#include "tests/modules/TestServer.h"
#include "tests/support/TempFolder.h"

namespace {

// {C3012D00-38FA-4782-850B-8F6EECFAC2E5}
const CLSID kCaptureClass = {0xC3012D00, 0x38FA, 0x4782, {0x85, 0x0B, 0x8F, 0x6E, 0xEC, 0xFA, 0xC2, 0xE5}};
// {0A1B2C3D-0000-4000-8000-00000000000F}, registered only by the tests below.
const CLSID kTestClass = {0x0A1B2C3D, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F}};

// Keeps only the low byte of each unit, which is enough for the ASCII text of a class id.
std::string Narrow(const WCHAR* text) {
  std::string narrow;
  for (; *text != 0; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

TEST(ComTest, StringFromClsidIsTheRegistryForm) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kCaptureClass, &text), S_OK);
  EXPECT_EQ(Narrow(text), "{C3012D00-38FA-4782-850B-8F6EECFAC2E5}");
  // StringFromCLSID allocates the text for the caller, so each successful call is paired with a
  // CoTaskMemFree.
  CoTaskMemFree(text);
  ASSERT_EQ(StringFromCLSID(kTestClass, &text), S_OK);
  EXPECT_EQ(Narrow(text), "{0A1B2C3D-0000-4000-8000-00000000000F}");  // leading zeros kept
  CoTaskMemFree(text);
  EXPECT_EQ(StringFromCLSID(kTestClass, nullptr), E_INVALIDARG);
}

// Lives on the test's stack, so Release only counts and never deletes. The count starts at 1 for
// the test itself, which makes references taken by others visible as anything above that.
class CountedObject final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  std::atomic<ULONG> references{1};
};

// A registry of the test's own: the test class served by one of the test
// modules, so CoCreateInstance runs the whole lookup, load and factory path.
class CoCreateInstanceTest : public testing::Test {
 protected:
  // Writes the module path as the default value (@) of the class's InprocServer32 key. It has to
  // run before the CoCreateInstance call that should see it.
  void Register(const std::string& modulePath) {
    const std::string text =
        "[HKEY_CLASSES_ROOT\\CLSID\\{0A1B2C3D-0000-4000-8000-00000000000F}"
        "\\InprocServer32]\n@=\"" +
        modulePath + "\"\n";
    setenv("TORVANE_REGISTRY", folder_.WriteFile("com.reg", text).c_str(), 1);
  }
  // The environment belongs to the whole process, so the variable would otherwise still name this
  // test's file in later tests.
  void TearDown() override { unsetenv("TORVANE_REGISTRY"); }

  TempFolder folder_;
};

TEST_F(CoCreateInstanceTest, CreatesThroughTheRegisteredServer) {
  Register(std::string(TEST_BINARY_DIR) + "/libthumbtest_server.so");
  // Loaded before COM does it, because the scripted object is a variable inside the module:
  // setting it here works only if both share one loaded copy.
  HMODULE server = LoadLibraryA("thumbtest_server.dll");  // the same module COM loads
  ASSERT_NE(server, nullptr);
  auto setObject = reinterpret_cast<TestServerSetObjectFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(server, "TestServerSetObject")));
  ASSERT_NE(setObject, nullptr);
  CountedObject object;
  setObject(&object);

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // The second call reports S_FALSE but still counts, which is why two CoUninitialize calls
  // follow.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  IUnknown* created = nullptr;
  ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<LPVOID*>(&created)),
            S_OK);
  EXPECT_EQ(created, &object);
  // One reference is the test's own, the other belongs to created; the factory must leave none
  // behind.
  EXPECT_EQ(object.references, 2u);
  created->Release();
  CoUninitialize();
  CoUninitialize();
  // The module still holds the address of the stack object. Since the module stays mapped, its
  // variable outlives this test too, and the FactoryRefuses case below relies on it being null.
  setObject(nullptr);
  FreeLibrary(server);
  // Every reference is given back, yet the server's code stays mapped.
  const std::string path = std::string(TEST_BINARY_DIR) + "/libthumbtest_server.so";
  // RTLD_NOLOAD gives a handle only if the library is already mapped, so the check cannot load it
  // by itself. A handle obtained this way counts as a reference and needs the dlclose.
  void* stillLoaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(stillLoaded, nullptr);
  if (stillLoaded != nullptr) dlclose(stillLoaded);
}

TEST_F(CoCreateInstanceTest, Failures) {
  // Starts as a non-null value, so the null check after the call proves that a failure clears the
  // output.
  IUnknown* created = reinterpret_cast<IUnknown*>(1);
  // Has to come before CoInitialize, and it also needs earlier tests in the process to have
  // balanced their own calls.
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<LPVOID*>(&created)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(created, nullptr);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);

  // The rows fail at successive stages: registry lookup, loading the module, finding its
  // DllGetClassObject export, and creating through the factory.
  struct {
    const char* name;
    std::string registeredModule;  // empty: the class is not registered
    HRESULT expected;
  } const cases[] = {
      {"NotRegistered", "", REGDB_E_CLASSNOTREG},
      {"ModuleMissing", std::string(TEST_BINARY_DIR) + "/libthumbtest_missing.so",
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"NoClassObjectExport", std::string(TEST_BINARY_DIR) + "/libthumbtest_plain.so",
       HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
      // The server answers, but has no object to hand out.
      {"FactoryRefuses", std::string(TEST_BINARY_DIR) + "/libthumbtest_server.so", CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& row : cases) {
    if (row.registeredModule.empty()) {
      // An empty registry file, rather than an unset variable, stands for the unregistered class.
      setenv("TORVANE_REGISTRY", folder_.WriteFile("empty.reg", "").c_str(), 1);
    } else {
      Register(row.registeredModule);
    }
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<LPVOID*>(&created)),
              row.expected)
        << row.name;
    EXPECT_EQ(created, nullptr) << row.name;
  }
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
  CoUninitialize();
}

}  // namespace
