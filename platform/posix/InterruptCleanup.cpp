// Deletes the registered files when a signal ends the process.
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "platform/InterruptCleanupHandlers.h"

namespace platform::interruptcleanup {
namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};

extern "C" void RemoveRegisteredFilesAndExit(int signalNumber) {
  const int savedErrno = errno;
  RemoveArmedPaths([](const char* path) { unlink(path); });
  // Ends the process as the signal would have: the default action, raised
  // again, arrives as soon as this handler returns.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

bool InstallHandlers() {
  for (const int signalNumber : kSignals) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0) return false;
    // Someone chose to ignore it (nohup, a parent ignoring SIGPIPE): then
    // writes fail with EPIPE and the tools report that as a failure instead.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveRegisteredFilesAndExit;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    if (sigaction(signalNumber, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace platform::interruptcleanup
