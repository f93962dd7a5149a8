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
  // Registries nest: the innermost one is in force, and its end brings back
  // the one before.
  explicit TestRegistry(const std::string& text) {
    static int serial = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("thumbnailer-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".reg"))
                .string();
    std::ofstream(path_, std::ios::binary) << text;
    const char* previous = getenv(kVariable);
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    setenv(kVariable, path_.c_str(), 1);
  }
  ~TestRegistry() {
    if (hadPrevious_) {
      setenv(kVariable, previous_.c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
    std::remove(path_.c_str());
  }
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;

  // The lines that register modulePath as the in-process server of a class.
  static std::string Server(const std::string& classText, const std::string& modulePath) {
    return "[HKEY_CLASSES_ROOT\\CLSID\\" + classText + "\\InprocServer32]\n@=\"" + modulePath + "\"\n";
  }

 private:
  static constexpr char kVariable[] = "TORVANE_REGISTRY";

  std::string path_;
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace thumbnailertest
