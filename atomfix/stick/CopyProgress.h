// The progress line of a long write, for someone watching the console:
// file k of n, the percentage and the bytes, redrawn in place.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "atomfix/SourceRun.h"

// "file 2 of 5: 40% (1.2 of 3.0 MiB)"
std::string ProgressText(uint32_t file, uint32_t files, uint64_t bytesDone, uint64_t bytesInAll);

// Draws the line at the start, then watches the size of the new file on a
// thread of its own and redraws the line about four times a second; the line is erased when the writing ends
// or the file is whole, so the lines printed after it stand alone. Draws
// nothing unless the console is visible (on POSIX: standard input and
// output both terminals): redirected and piped output never gets it.
class CopyProgress final : public FlushObserver {
 public:
  CopyProgress(uint32_t file, uint32_t files, uint64_t bytesInAll);
  ~CopyProgress();
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  void Started(const char* newPath) override;
  void Finished() override;

  // Whether a console is there to draw on.
  static bool ConsoleIsVisible();

 private:
  void Watch(std::string path);

  uint32_t file_;
  uint32_t files_;
  uint64_t bytesInAll_;
  size_t drawnLength_ = 0;  // of the line on the console; the watcher's once it runs
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread watcher_;
};
