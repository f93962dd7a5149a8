#include "atomfix/stick/CopyProgress.h"

#include <chrono>
#include <cstdio>

#include "platform/Win32.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr double kBytesPerMebibyte = 1024.0 * 1024.0;

// Carriage return and the text, with spaces over what a longer line before
// left (no terminal escapes: a Windows console may not take them).
void DrawLine(const std::string& text, size_t* drawnLength) {
  std::string line = "\r" + text;
  if (text.size() < *drawnLength) line += std::string(*drawnLength - text.size(), ' ') + "\r" + text;
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  *drawnLength = text.size();
}

// The size of the file at path, or 0 when it cannot be looked at.
uint64_t SizeOfFile(const std::string& path) {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  (void)FindClose(search);
  return (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
}

}  // namespace

std::string ProgressText(uint32_t file, uint32_t files, uint64_t bytesDone, uint64_t bytesInAll) {
  const uint64_t done = bytesDone < bytesInAll ? bytesDone : bytesInAll;
  // In floating point: done x 100 would overflow for the largest sizes.
  const unsigned percent =
      bytesInAll == 0
          ? 100u
          : static_cast<unsigned>(static_cast<double>(done) * 100.0 / static_cast<double>(bytesInAll));
  char text[96];
  std::snprintf(text, sizeof text, "file %u of %u: %u%% (%.1f of %.1f MiB)", file, files, percent,
                static_cast<double>(done) / kBytesPerMebibyte,
                static_cast<double>(bytesInAll) / kBytesPerMebibyte);
  return text;
}

CopyProgress::CopyProgress(uint32_t file, uint32_t files, uint64_t bytesInAll)
    : file_(file), files_(files), bytesInAll_(bytesInAll) {}

CopyProgress::~CopyProgress() { Finished(); }

bool CopyProgress::ConsoleIsVisible() { return IsWindowVisible(GetConsoleWindow()) != FALSE; }

void CopyProgress::Started(const char* newPath) {
  if (watcher_.joinable() || !ConsoleIsVisible()) return;
  stop_ = false;
  // Drawn before the copy starts, so that even a short one says which file it is.
  drawnLength_ = 0;
  DrawLine(ProgressText(file_, files_, 0, bytesInAll_), &drawnLength_);
  watcher_ = std::thread(&CopyProgress::Watch, this, std::string(newPath));
}

void CopyProgress::Finished() {
  if (!watcher_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

void CopyProgress::Watch(std::string path) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kRedrawInterval, [this] { return stop_; })) {
    const uint64_t size = SizeOfFile(path);
    // The samples are in: the lines the writer prints next must not share
    // the progress line.
    if (size >= bytesInAll_) break;
    DrawLine(ProgressText(file_, files_, size, bytesInAll_), &drawnLength_);
  }
  DrawLine("", &drawnLength_);
}
