// A registry file of the test's own, in force while the object lives: the
// platform layer reads the file that TORVANE_REGISTRY names on every key open.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace thumbnailertest {

inline const char kFrameCaptureClassText[] = "{C3012D00-38FA-4782-850B-8F6EECFAC2E5}";

class TestRegistry {
 public:
  explicit TestRegistry(const std::string& text) {
    path_ = (std::filesystem::temp_directory_path() /
             ("thumbnailer-test-" + std::to_string(getpid()) + ".reg"))
                .string();
    std::ofstream(path_, std::ios::binary) << text;
    setenv("TORVANE_REGISTRY", path_.c_str(), 1);
  }
  ~TestRegistry() {
    unsetenv("TORVANE_REGISTRY");
    std::remove(path_.c_str());
  }
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;

  // The lines that register modulePath as the in-process server of a class.
  static std::string Server(const std::string& classText, const std::string& modulePath) {
    return "[HKEY_CLASSES_ROOT\\CLSID\\" + classText + "\\InprocServer32]\n@=\"" + modulePath +
           "\"\n";
  }

 private:
  std::string path_;
};

}  // namespace thumbnailertest
