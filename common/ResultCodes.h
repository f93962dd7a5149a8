// Result codes of both tools, the early-return macro and the mapping of a
// run's result onto a process exit status.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Win32.h"

// atomfix, facility 0x42.
constexpr HRESULT kAtomfixInvalidArguments = static_cast<HRESULT>(0x80420064u);
constexpr HRESULT kAtomfixMalformedInput = static_cast<HRESULT>(0x80420065u);
constexpr HRESULT kPspCompatible = static_cast<HRESULT>(0x00420064u);    // success code
constexpr HRESULT kPspIncompatible = static_cast<HRESULT>(0x00420065u);  // success code

// thumbnailer, facility 0x41.
constexpr HRESULT kThumbnailerInvalidArgument = static_cast<HRESULT>(0x80410064u);
constexpr HRESULT kThumbnailerCaptureFailed = static_cast<HRESULT>(0x80410065u);
constexpr HRESULT kThumbnailerNoJpeg = static_cast<HRESULT>(0x80410066u);

// A stream operation on a window that has no memory (its allocation failed).
constexpr HRESULT E_NO_WINDOW = static_cast<HRESULT>(0x80040065u);

// Passes a failure up; expr is evaluated exactly once.
#define RETURN_IF_FAILED(expr)                    \
  do {                                            \
    const HRESULT returnIfFailedResult_ = (expr); \
    if (FAILED(returnIfFailedResult_)) {          \
      return returnIfFailedResult_;               \
    }                                             \
  } while (0)

// The process exit status for a run's result. On Windows the whole 32-bit
// code is the exit code; a POSIX status holds 8 bits, so there the codes are
// folded into a small documented table (0 success, 1 incompatible, 2 invalid
// arguments, 3 not found, 4 access denied, 5 malformed input, 6 frame capture
// failed, 7 out of memory, 8 any other failure).
int ExitStatusFromResult(HRESULT result);
// The POSIX status of that table, on every platform: how bad a result is
// when the results of many files are summed up in one.
int PosixExitStatusOf(HRESULT result);

// A result code as the tools print it: lower-case hexadecimal, no prefix, no
// leading zeros ("80070002", "420064", "0").
std::string FormatResultCode(HRESULT result);
