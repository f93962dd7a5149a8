// What the shared part of InterruptCleanup (InterruptCleanup.cpp: the table
// of registered paths) and each system's handlers (posix/, windows/) give
// each other. Private to platform/.
#pragma once

namespace platform::interruptcleanup {

// Installs the system's handlers for the events that end the process; each
// calls RemoveArmedPaths. Called once, before the first path is registered;
// false when they could not be installed. One per system.
bool InstallHandlers();

// Calls remove(path) for every registered path; what the handlers do,
// nothing more. Reads the table without locking, so a handler may run at
// any moment (on POSIX it stays async-signal-safe if remove is).
void RemoveArmedPaths(void (*remove)(const char* path));

}  // namespace platform::interruptcleanup
