// Lets tests choose the text that GetCommandLineA returns.
#pragma once

// Replaces the process command line by the one rebuilt from argv[0..argc).
// A negative argc brings back the process's own arguments. Pointers returned by
// GetCommandLineA before the call are no longer valid after it.
void PlatformSetCommandLineForTesting(int argc, const char* const* argv);
