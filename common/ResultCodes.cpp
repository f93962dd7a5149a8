/*
 * Turns a run's HRESULT into a process exit status, whole or folded through a table as the
 * platform requires, and into printable hexadecimal.
 */
#include "common/ResultCodes.h"

#include <cstdio>

#include "platform/SystemConventions.h"

int ExitStatusFromResult(HRESULT result) {
  return platform::kExitCodeHoldsAResult ? static_cast<int>(result) : PosixExitStatusOf(result);
}

int PosixExitStatusOf(HRESULT result) {
  struct Row {
    HRESULT result;
    int status;
  };
  static constexpr Row kRows[] = {
      {kPspIncompatible, 1},
      {kAtomfixInvalidArguments, 2},
      {kThumbnailerInvalidArgument, 2},
      {static_cast<HRESULT>(0x80070002u), 3},  // file not found
      {static_cast<HRESULT>(0x80070003u), 3},  // path not found
      {E_ACCESSDENIED, 4},
      {kAtomfixMalformedInput, 5},
      {kThumbnailerCaptureFailed, 6},
      {E_OUTOFMEMORY, 7},
  };
  // The rows come before the success test because kPspIncompatible is a success code that must
  // still give 1; kPspCompatible has no row and ends as 0.
  for (const Row& row : kRows) {
    if (row.result == result) return row.status;
  }
  return SUCCEEDED(result) ? 0 : 8;
}

std::string FormatResultCode(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(static_cast<uint32_t>(result)));
  return text;
}
