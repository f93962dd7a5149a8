// The one way a stage of atomfix fails: a value, never a printed line or a
// throw. The caller prints the line (PrintRefusal) and ends the run with the
// code. Only allocation failure is thrown (see AtomTree).
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "platform/Win32.h"

struct Refusal {
  HRESULT code = S_OK;  // S_OK: nothing refused
  std::string line;     // why, as the run prints it; empty when nothing is said

  bool Refused() const { return FAILED(code); }
};

inline Refusal Refuse(HRESULT code, std::string line) { return Refusal{code, std::move(line)}; }

// A failed code that says nothing more (a stage further down has said why).
inline Refusal Silent(HRESULT code) { return Refusal{code, std::string()}; }

// Writes the refusal's line, if it has one; returns its code.
inline HRESULT PrintRefusal(std::ostream& out, const Refusal& refusal) {
  if (!refusal.line.empty()) out << refusal.line << std::endl;
  return refusal.code;
}

// Returns the refusal from the enclosing function when there is one.
#define RETURN_IF_REFUSED(expression)        \
  do {                                       \
    Refusal refusal_ = (expression);         \
    if (refusal_.Refused()) return refusal_; \
  } while (false)
