// What the component is and which FFmpeg it runs on.
#pragma once

#include <string>

namespace framecapture {

// "framecapture <version>", then FFmpeg's own version text and each of its
// libraries' versions as the loaded libraries report them (their run-time
// version calls, not the headers the component was built with); each line
// ends in a line feed. Throws std::bad_alloc.
std::string LibraryVersionsText();

}  // namespace framecapture
