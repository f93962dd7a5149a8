// Catches what the console window shows, as if the terminal had the given
// size, for the lifetime of the object.
#pragma once

#include <string>

#include "platform/posix/GdiTesting.h"

namespace testsupport {

class TerminalCapture {
 public:
  explicit TerminalCapture(platform::TerminalSize size) {
    platform::RedirectTerminalForTesting([this](const std::string& text) { text_ += text; }, size);
  }
  ~TerminalCapture() { platform::RedirectTerminalForTesting({}, platform::kFallbackTerminalSize); }
  TerminalCapture(const TerminalCapture&) = delete;
  TerminalCapture& operator=(const TerminalCapture&) = delete;

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace testsupport
