// Console window visibility and the direct key read.
#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/ConsoleWindow.h"

namespace {

char consoleWindowTag;

// Puts the terminal into single-key mode and restores the previous settings
// when it goes out of scope, so an early return cannot leave the user's
// terminal without echo.
class SingleKeyMode {
 public:
  explicit SingleKeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~SingleKeyMode() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  bool IsActive() const { return active_; }

 private:
  int fd_;
  struct termios saved_ {};
  bool active_ = false;
};

}  // namespace

namespace platform {

HWND ConsoleWindowHandle() { return reinterpret_cast<HWND>(&consoleWindowTag); }

}  // namespace platform

// A user watches only when both ends are a terminal; a script, a pipe or a
// service without standard input gets no window, so nothing waits or draws.
HWND WINAPI GetConsoleWindow() {
  if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) return platform::ConsoleWindowHandle();
  return nullptr;
}

BOOL WINAPI IsWindowVisible(HWND window) {
  return window != nullptr && window == platform::ConsoleWindowHandle();
}

// Without a terminal there is no key to wait for: EOF at once, never a read
// that could block on a pipe nobody writes to.
int _getch() {
  if (isatty(STDIN_FILENO) != 1) return EOF;
  const SingleKeyMode mode(STDIN_FILENO);
  if (!mode.IsActive()) return EOF;
  unsigned char key = 0;
  ssize_t count;
  do {
    count = read(STDIN_FILENO, &key, 1);
  } while (count < 0 && errno == EINTR);
  return count == 1 ? key : EOF;
}
