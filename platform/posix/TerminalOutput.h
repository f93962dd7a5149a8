// Where drawing on the console window ends up: the terminal on standard
// output, or a sink that tests put in its place.
#pragma once

#include <functional>
#include <string>

#include "platform/posix/TerminalRenderer.h"

namespace platform {

// The terminal's size in text cells: what standard output's terminal reports,
// kFallbackTerminalSize when it reports nothing, or the size given with a
// test sink.
TerminalSize CurrentTerminalSize();

// Writes text after everything the program has already printed through the
// C and C++ streams.
void WriteToTerminal(const std::string& text);

using TerminalSink = std::function<void(const std::string& text)>;

// Sends what WriteToTerminal gets to `sink` and reports `size` as the
// terminal's size; an empty sink restores the real terminal. Not thread-safe:
// meant for tests, set before drawing.
void RedirectTerminalForTesting(TerminalSink sink, TerminalSize size);

}  // namespace platform
