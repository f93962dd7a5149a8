// Files that a run ended from outside must not leave behind.
//
// A tool that writes a new file beside its target and renames it over the
// target at the end registers the new file here while it exists. When the
// process is ended by an interrupt (Ctrl+C), a hang-up, a termination request
// or a broken pipe, every registered file is deleted before the process ends
// the way it would have without this (on POSIX: SIGINT, SIGHUP, SIGTERM and
// SIGPIPE, each re-raised with its default action; a signal that was ignored
// when the first file was registered stays ignored). Nothing can clean up
// after SIGKILL or a power cut: the hidden new file then stays.
//
// Thread-safe. The paths are copied into storage prepared in advance, so the
// cleanup itself only deletes files (async-signal-safe on POSIX).
#pragma once

namespace platform {

class InterruptCleanup {
 public:
  static constexpr int kMaxFiles = 8;
  static constexpr int kMaxPathBytes = 4096;  // the terminator included

  // Registers path; returns a token for Forget, or -1 when every slot is
  // taken, the path is too long, or the handlers could not be installed.
  static int Register(const char* path);
  // The file of token (from Register; -1 is ignored) is no longer deleted.
  // Call it after the file has been renamed or deleted.
  static void Forget(int token);
};

}  // namespace platform
