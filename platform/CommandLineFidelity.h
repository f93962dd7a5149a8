// Whether the command line text holds the process's arguments faithfully.
#pragma once

namespace platform {

// True when GetCommandLineA's text splits back into exactly the arguments
// the process was started with. On Windows the text is the one the process
// was given, so always. On POSIX the text is rebuilt from argv, and an
// argument that holds a double quote cannot be written into it (there is no
// escape character): then false, and the text must not be acted on.
#ifdef _WIN32
inline bool CommandLineIsExact() { return true; }
#else
bool CommandLineIsExact();
#endif

}  // namespace platform
