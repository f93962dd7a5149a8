#include "platform/posix/TerminalOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace platform {
namespace {

struct Redirect {
  TerminalSink sink;
  TerminalSize size = kFallbackTerminalSize;
};

// Never destroyed: drawing may still happen from static destructors.
Redirect& TheRedirect() {
  static Redirect* redirect = new Redirect;
  return *redirect;
}

}  // namespace

TerminalSize CurrentTerminalSize() {
  const Redirect& redirect = TheRedirect();
  if (redirect.sink) return redirect.size;
  struct winsize window = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0)
    return kFallbackTerminalSize;
  return TerminalSize{window.ws_col, window.ws_row};
}

void WriteToTerminal(const std::string& text) {
  const Redirect& redirect = TheRedirect();
  if (redirect.sink) {
    redirect.sink(text);
    return;
  }
  // Through stdio, which the C++ streams are synchronised with by default,
  // so the picture lands after the lines already printed.
  std::cout.flush();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void RedirectTerminalForTesting(TerminalSink sink, TerminalSize size) {
  Redirect& redirect = TheRedirect();
  redirect.sink = std::move(sink);
  redirect.size = size;
}

}  // namespace platform
