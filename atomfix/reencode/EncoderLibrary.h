// The encoding component (pspencoder.dll, libpspencoder.so), loaded at run
// time: beside the program first, then where the modules are installed.
#pragma once

#include "pspencoder/PspEncoderInterface.h"
#include "platform/Win32.h"

class EncoderLibrary {
 public:
  EncoderLibrary() = default;
  EncoderLibrary(const EncoderLibrary&) = delete;
  EncoderLibrary& operator=(const EncoderLibrary&) = delete;
  ~EncoderLibrary();

  // false when the module is not there or lacks its export (a build
  // without the encoders).
  bool Load();
  // As PspEncodeMovie; Load must have succeeded.
  [[nodiscard]] HRESULT Encode(const PspEncodeSettings& settings, PspEncodeOutcome* outcome) const;

 private:
  HMODULE module_ = nullptr;  // never freed (EncoderLibrary.cpp)
  PspEncodeMovieFunction encode_ = nullptr;
};
