#include "atomfix/reencode/EncoderLibrary.h"

#include "common/TextString.h"

namespace {

constexpr char kModuleName[] = "pspencoder.dll";

// The installed modules' folder (the system folder), ended with a separator;
// empty when it cannot be had.
TextString InstalledModulePath() {
  TextString path;
  char buffer[MAX_PATH] = {};
  LPITEMIDLIST list = nullptr;
  const HRESULT located = SHGetSpecialFolderLocation(nullptr, CSIDL_SYSTEM, &list);
  BOOL converted = FALSE;
  if (SUCCEEDED(located) && list != nullptr) converted = SHGetPathFromIDListA(list, buffer);
  CoTaskMemFree(list);
  if (converted != TRUE) return path;
  path.Append(buffer);
  path.EnsureTrailingBackslash();
  path.Append(kModuleName);
  return path;
}

}  // namespace

// Kept loaded for the rest of the process, which ends soon after the one
// encode: FFmpeg's libraries under it keep process-wide state (codec
// tables, once-initialised globals) that an unload would leave pointing
// into unmapped code.
EncoderLibrary::~EncoderLibrary() = default;

bool EncoderLibrary::Load() {
  if (encode_ != nullptr) return true;
  module_ = LoadLibraryA(kModuleName);
  if (module_ == nullptr) {
    const TextString installed = InstalledModulePath();
    if (installed.Length() != 0) module_ = LoadLibraryA(installed.GetText());
  }
  if (module_ == nullptr) return false;
  // Through void (*)(): the one cast between function types GCC lets pass.
  encode_ = reinterpret_cast<PspEncodeMovieFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(module_, "PspEncodeMovie")));
  if (encode_ != nullptr) return true;
  FreeLibrary(module_);
  module_ = nullptr;
  return false;
}

HRESULT EncoderLibrary::Encode(const PspEncodeSettings& settings, PspEncodeOutcome* outcome) const {
  return encode_(&settings, outcome);
}
