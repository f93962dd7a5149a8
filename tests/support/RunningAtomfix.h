// atomfix run in the background, for tests that end it from outside or run
// several at once, and the large clip such a run needs time to copy.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testsupport {

// About 300 MB for 6.5 seconds: noise does not compress, so a few seconds of
// lossless picture are enough, and the encoder's fastest setting makes them
// quickly. About 46 MB a second. 1280x720: a PSP cannot play it.
std::string NoiseClip(const std::string& name, const std::string& seconds);

// atomfix started with standard output on a pipe that the test holds (and
// drains, unless it closes it to break the pipe) and standard input and
// error on /dev/null. Killed and waited for when destroyed.
class RunningAtomfix {
 public:
  explicit RunningAtomfix(const std::vector<std::string>& arguments);
  ~RunningAtomfix();
  RunningAtomfix(const RunningAtomfix&) = delete;
  RunningAtomfix& operator=(const RunningAtomfix&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void StartDraining();
  void CloseOutput();
  bool HasEnded();
  // The wait status.
  int Wait();

 private:
  void StopDraining();

  pid_t pid_ = -1;
  int readEnd_ = -1;
  int status_ = 0;
  bool waited_ = false;
  std::thread drainer_;
};

// Waits until a new (hidden) file of the run in folder holds at least
// minimumBytes: the copy of the samples is then well under way. A folder
// that is not there yet is waited for. False when the run ended first or
// nothing showed within 60 s.
bool WaitForNewFileOfAtLeast(RunningAtomfix& run, const std::string& folder, uint64_t minimumBytes);

}  // namespace testsupport
