// A plain main for a fuzz harness: feeds it every file of the folders (or
// the files) named on the command line, in name order, once each. With it
// every build replays the committed corpora through the harnesses, no
// fuzzer runtime or clang needed; a harness that finds a fault aborts (or
// a sanitizer ends the run), which fails the test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& named) {
  std::vector<std::filesystem::path> inputs;
  if (std::filesystem::is_directory(named)) {
    for (const auto& entry : std::filesystem::directory_iterator(named)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
  } else {
    inputs.push_back(named);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s folder-or-file...\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::filesystem::path> named = InputsOf(argv[i]);
    inputs.insert(inputs.end(), named.begin(), named.end());
  }
  // A corpus that went missing would otherwise replay nothing and pass.
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in the folders given\n");
    return 1;
  }
  (void)LLVMFuzzerInitialize(&argc, &argv);  // the harnesses always answer 0
  for (const std::filesystem::path& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // The harnesses read from memory where the code under test can; an
    // empty input still gets a valid pointer.
    static const uint8_t kNothing = 0;
    (void)LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());  // always 0
  }
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  return 0;
}
