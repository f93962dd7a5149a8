// The plain conventions in which Windows and POSIX differ: what separates
// the parts of a path, what starts an option, how much of an exit code a
// caller sees, where a tool's manual is.
#pragma once

namespace platform {

// '/' on POSIX; on Windows also '\' and the ':' after a drive letter.
constexpr bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// The separator a path is joined with: the system's own.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// '-'; on Windows also '/', the system's own option prefix.
constexpr bool IsOptionPrefix(char c) {
#ifdef _WIN32
  return c == '-' || c == '/';
#else
  return c == '-';
#endif
}

// Windows gives a program's caller its whole 32-bit exit code, so a result
// code can be the exit code as it is; POSIX keeps only the low 8 bits.
#ifdef _WIN32
inline constexpr bool kExitCodeHoldsAResult = true;
#else
inline constexpr bool kExitCodeHoldsAResult = false;
#endif

// The manual is a man page on POSIX; the Windows package, which has no man,
// carries it as README.txt beside the programs.
#ifdef _WIN32
inline constexpr bool kManualIsAManPage = false;
#else
inline constexpr bool kManualIsAManPage = true;
#endif

}  // namespace platform
