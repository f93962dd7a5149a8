/*
 * Keeps atomfix running in the background with its output on a pipe, while a test watches, kills
 * or outwaits it. The constructor starts it; HasEnded and Wait share waited_ and status_, so the
 * child is reaped once whichever sees the end first. An optional thread empties the pipe until end
 * of file and is joined before the object goes. WaitForNewFileOfAtLeast watches both the folder
 * and the run.
 */
#include "tests/support/RunningAtomfix.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"

extern char** environ;

namespace testsupport {

std::string NoiseClip(const std::string& name, const std::string& seconds) {
  return ClipMaker::Make(
      name, {"-f",       "lavfi",     "-i",   "color=size=1280x720:rate=25,noise=alls=100:allf=t",
             "-f",       "lavfi",     "-i",   "sine=frequency=440:sample_rate=48000",
             "-t",       seconds,     "-c:v", "libx264",
             "-preset",  "ultrafast", "-qp",  "0",
             "-pix_fmt", "yuv420p",   "-c:a", "aac"});
}

RunningAtomfix::RunningAtomfix(const std::vector<std::string>& arguments) {
  int fds[2];
  // On failure pid_ stays -1, so Started() is false.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  readEnd_ = fds[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 1 survives exec while both original ends close. If the child kept the
  // read end, closing the test's end would not break the pipe.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  const std::string& program = AtomfixPath();
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Without this the parent itself would hold the pipe open and the draining thread would never
  // see its end.
  close(fds[1]);
}

RunningAtomfix::~RunningAtomfix() {
  StopDraining();
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  CloseOutput();
}

void RunningAtomfix::StartDraining() {
  // The descriptor is captured by value, so the thread touches no member of the object.
  drainer_ = std::thread([fd = readEnd_] {
    char block[4096];
    while (read(fd, block, sizeof block) > 0) {
    }
  });
}

void RunningAtomfix::CloseOutput() {
  if (readEnd_ >= 0) close(readEnd_);
  readEnd_ = -1;
}

bool RunningAtomfix::HasEnded() {
  // Once reaped, the process id may be given to another process, so it must not be waited for
  // again.
  if (waited_) return true;
  const pid_t done = waitpid(pid_, &status_, WNOHANG);
  if (done == pid_) waited_ = true;
  return waited_;
}

int RunningAtomfix::Wait() {
  if (!waited_ && waitpid(pid_, &status_, 0) == pid_) waited_ = true;
  StopDraining();
  // This is the raw status, to be read with WIFEXITED, WTERMSIG and the like, not an exit code.
  return status_;
}

void RunningAtomfix::StopDraining() {
  if (drainer_.joinable()) drainer_.join();
}

bool WaitForNewFileOfAtLeast(RunningAtomfix& run, const std::string& folder, uint64_t minimumBytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
      std::error_code error;
      const std::string name = entry.path().filename().string();
      // The file may be renamed or removed between listing and measuring. file_size then returns
      // the largest possible value, which would pass the size test, so error must be checked as
      // well.
      if (name.front() == '.' && std::filesystem::file_size(entry.path(), error) >= minimumBytes && !error) {
        return true;
      }
    }
    // Checked after the scan, so a large enough file still counts when the run has just ended.
    if (run.HasEnded()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

}  // namespace testsupport
