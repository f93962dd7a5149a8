/*
 * Turns the encoder's reports, in thousandths done, into a throttled console line with the time
 * left.
 */
#include "atomfix/reencode/EncodeProgress.h"

#include <cstdio>
#include <iostream>

#include "platform/Win32.h"

namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{250};

}  // namespace

EncodeProgress::EncodeProgress()
    : visible_(IsWindowVisible(GetConsoleWindow()) != FALSE), start_(std::chrono::steady_clock::now()) {}

EncodeProgress::~EncodeProgress() {
  // The blanks cover the usual line of 31 characters.
  if (shown_) std::cout << "\r" << std::string(40, ' ') << "\r" << std::flush;
}

void EncodeProgress::Callback(void* context, uint32_t permille) {
  static_cast<EncodeProgress*>(context)->Show(permille);
}

void EncodeProgress::Show(uint32_t permille) {
  // Zero would be the divisor of the estimate below.
  if (!visible_ || permille == 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The first report and the final 1000 skip the wait.
  if (shown_ && now - lastShown_ < kInterval && permille < 1000) return;
  lastShown_ = now;
  shown_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Assumes a steady pace: 250 after 30 s leaves 30 * 750 / 250 = 90 s, shown as 1:30.
  const auto left = static_cast<long>(elapsed * (1000 - permille) / permille + 0.5);
  char line[64];
  std::snprintf(line, sizeof line, "\rRe-encoding: %3u %%, %ld:%02ld left  ", permille / 10, left / 60,
                left % 60);
  std::cout << line << std::flush;
}
