#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/Win32.h"

namespace {

// Puts `fd` in place of one of the standard descriptors for the lifetime of
// the object.
class Redirect {
 public:
  Redirect(int standardFd, int fd) : standardFd_(standardFd), saved_(dup(standardFd)) {
    dup2(fd, standardFd_);
  }
  ~Redirect() {
    dup2(saved_, standardFd_);
    close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int standardFd_;
  int saved_;
};

// A pseudo-terminal pair: the test types on the master side, the code under
// test reads the slave side as its terminal.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool IsOpen() const { return slave_ >= 0; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool IsInSingleKeyMode(int slave) {
  struct termios settings;
  return tcgetattr(slave, &settings) == 0 && (settings.c_lflag & (ECHO | ICANON)) == 0;
}

bool MasterHasOutput(int master) {
  struct pollfd poller {
    master, POLLIN, 0
  };
  return poll(&poller, 1, 100) == 1;
}

TEST(ConsoleTest, NoWindowWithoutTerminals) {
  const int devNull = open("/dev/null", O_RDWR);
  ASSERT_GE(devNull, 0);
  {
    const Redirect input(STDIN_FILENO, devNull);
    EXPECT_EQ(GetConsoleWindow(), nullptr);
  }
  PseudoTerminal terminal;
  if (!terminal.IsOpen()) GTEST_SKIP() << "no pseudo-terminals here";
  {
    // A terminal on input alone, as when output goes to a pipe.
    const Redirect input(STDIN_FILENO, terminal.Slave());
    const Redirect output(STDOUT_FILENO, devNull);
    EXPECT_EQ(GetConsoleWindow(), nullptr);
  }
  close(devNull);
  EXPECT_FALSE(IsWindowVisible(nullptr));
}

TEST(ConsoleTest, VisibleWindowOnATerminal) {
  PseudoTerminal terminal;
  if (!terminal.IsOpen()) GTEST_SKIP() << "no pseudo-terminals here";
  fflush(stdout);
  const Redirect input(STDIN_FILENO, terminal.Slave());
  const Redirect output(STDOUT_FILENO, terminal.Slave());
  const HWND window = GetConsoleWindow();
  EXPECT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST(ConsoleTest, GetchReadsOneKeyWithoutEchoAndRestoresTheTerminal) {
  PseudoTerminal terminal;
  if (!terminal.IsOpen()) GTEST_SKIP() << "no pseudo-terminals here";
  struct termios before;
  ASSERT_EQ(tcgetattr(terminal.Slave(), &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  int key = 0;
  {
    const Redirect input(STDIN_FILENO, terminal.Slave());
    std::thread reader([&] { key = _getch(); });
    // The terminal echoes a key when it arrives, so type only once the read
    // has switched echo off. No Enter: a canonical terminal would hold the
    // key back until one came.
    while (!IsInSingleKeyMode(terminal.Slave())) std::this_thread::yield();
    EXPECT_EQ(write(terminal.Master(), "k", 1), 1);
    reader.join();
  }
  EXPECT_EQ(key, 'k');
  EXPECT_FALSE(MasterHasOutput(terminal.Master())) << "the key was echoed";
  struct termios after;
  ASSERT_EQ(tcgetattr(terminal.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST(ConsoleTest, GetchWithoutTerminalReturnsAtOnce) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    // The write end stays open: a read would block for ever.
    const Redirect input(STDIN_FILENO, pipeEnds[0]);
    EXPECT_EQ(_getch(), EOF);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
