/*
 * Gives the harnesses a silenced stdout and a scratch file whose path is fixed at construction,
 * while the file itself is first made by a later write.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace fuzzsupport {

namespace {

std::filesystem::path ScratchFolder() {
  std::error_code error;
  const std::filesystem::path memory = "/dev/shm";
  // With the error_code overload a missing /dev/shm answers false instead of throwing, and the
  // temporary folder is used.
  if (std::filesystem::is_directory(memory, error)) return memory;
  return std::filesystem::temp_directory_path();
}

std::string RandomTag() {
  std::random_device device;
  std::uniform_int_distribution<unsigned long long> digits;
  return std::to_string(digits(device));
}

}  // namespace

void SilenceStandardOutput() {
  std::fflush(stdout);
  // glibc's freopen keeps the descriptor number, so output written straight
  // to descriptor 1 is silenced as well.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen /dev/null");
}

ScratchFile::ScratchFile(const char* purpose)
    : path_((ScratchFolder() / ("atomfix-fuzz-" + std::string(purpose) + "-" + RandomTag())).string()) {}

ScratchFile::~ScratchFile() { Remove(); }

bool ScratchFile::Write(const uint8_t* data, size_t size) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

void ScratchFile::Remove() const {
  // A file already gone, or one that can't be removed, must not throw here, since the destructor
  // runs this too.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace fuzzsupport
