/*
 * Runs child programs, collects what they print and reaps them. RunProcess connects two pipes,
 * reads both to their end and only then waits for the exit status. RunInTerminal forks onto a
 * pseudo-terminal and alternates short reads with non-blocking waits, so that it can spot the
 * prompt, type the key and keep to the deadline. Both build their argument list before the child
 * starts. The helpers at the end work on captured text only.
 */
#include "tests/support/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// Both ends of a pipe, closed by the owner.
class Pipe {
 public:
  Pipe() {
    // With close-on-exec a child gets only the copies made for it on descriptors 1 and 2.
    // Otherwise another child started meanwhile could hold a write end open and delay the end of
    // file.
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Valid() const { return fds_[0] >= 0; }
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  void CloseRead() { CloseOne(fds_[0]); }
  void CloseWrite() { CloseOne(fds_[1]); }

 private:
  static void CloseOne(int& fd) {
    if (fd >= 0) close(fd);
    // Marking the descriptor closed lets the destructor run after an early close without closing a
    // number that may since belong to another file.
    fd = -1;
  }
  int fds_[2];
};

// The pointers refer to the caller's strings, which must outlive the vector and stay unchanged.
// The closing null is how exec finds the end of the list.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Drains both pipes together, so a child that fills one of them never blocks
// while we wait on the other.
void DrainPipes(Pipe& outPipe, Pipe& errPipe, ProcessResult& result) {
  pollfd fds[2] = {{outPipe.ReadEnd(), POLLIN, 0}, {errPipe.ReadEnd(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char chunk[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents, and the read that follows then returns 0, so the end of a
      // pipe is noticed here.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
      if (count > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop. The Pipe
        // object keeps its own copy and still closes it.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessResult result;
  Pipe outPipe;
  Pipe errPipe;
  if (!outPipe.Valid() || !errPipe.Valid()) return result;

  std::vector<char*> argv = ArgumentVector(program, arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe.WriteEnd(), 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe.WriteEnd(), 2);

  pid_t pid = -1;
  const bool searchPath = program.find('/') == std::string::npos;
  int spawnError = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go before draining: while one is open, read never reports end of
  // file and DrainPipes would wait for ever.
  outPipe.CloseWrite();
  errPipe.CloseWrite();
  if (spawnError != 0) return result;

  DrainPipes(outPipe, errPipe, result);

  int status = 0;
  rusage usage{};
  // Waiting comes after draining because a child blocked on a full pipe would never exit. wait4
  // also returns the resource usage, whose ru_maxrss is in KiB on Linux.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signalNumber = WTERMSIG(status);
  result.peakResidentKb = usage.ru_maxrss;
  return result;
}

namespace {

// Reads what is there within waitMs; false once the terminal is closed.
bool ReadTerminal(int fd, int waitMs, std::string& out) {
  pollfd pfd = {fd, POLLIN, 0};
  // A timeout counts as still open, so the caller decides when to give up.
  if (poll(&pfd, 1, waitMs) <= 0) return true;
  char chunk[4096];
  ssize_t count = read(fd, chunk, sizeof chunk);
  // On Linux, reading the master fails with EIO once the last user of the terminal side is gone,
  // which is the usual end here.
  if (count <= 0) return errno == EINTR;
  for (ssize_t i = 0; i < count; ++i)
    if (chunk[i] != '\r') out.push_back(chunk[i]);
  return true;
}

}  // namespace

TerminalResult RunInTerminal(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& prompt, const std::string& key, int timeoutMs,
                             unsigned short columns, unsigned short rows) {
  TerminalResult result;
  std::vector<char*> argv = ArgumentVector(program, arguments);
  int terminal = -1;
  struct winsize size = {};
  size.ws_col = columns;
  size.ws_row = rows;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. A program that cannot be executed therefore shows up as
    // exit status 127.
    _exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  bool ended = false;
  while (!ended) {
    const bool open = ReadTerminal(terminal, 50, result.out);
    if (!result.sawPrompt && result.out.find(prompt) != std::string::npos) {
      result.sawPrompt = true;
      // Gives a program that prints the prompt but does not wait for an answer time to end, so
      // that the check below can tell the two apart.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      result.waitedAtPrompt = waitpid(pid, &status, WNOHANG) == 0;
      if (result.waitedAtPrompt) {
        // A failed write shows up as a wait that never ends: the deadline.
        if (write(terminal, key.data(), key.size()) < 0) result.out += "\n[key not sent]\n";
      } else {
        // The waitpid above has already reaped the child, so its status is final and it must not
        // be waited for again.
        ended = true;
      }
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    if (!ended && (!open || std::chrono::steady_clock::now() > deadline)) {
      if (open) {
        result.timedOut = true;
        kill(pid, SIGKILL);
      }
      waitpid(pid, &status, 0);
      ended = true;
    }
  }
  // Whatever the program wrote just before it ended.
  for (pollfd pfd = {terminal, POLLIN, 0}; poll(&pfd, 1, 0) > 0;) {
    if (!ReadTerminal(terminal, 0, result.out)) break;
  }
  close(terminal);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

// "a\n\nb" gives "a", "" and "b". "a\n" gives only "a", because start then equals the size, and an
// empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> WithoutPlaybackReport(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("PSP playback: "); });
  return lines;
}

}  // namespace testsupport
