#include "atomfix/reencode/EncoderLibrary.h"

#include "common/SpecialFolder.h"
#include "common/TextString.h"

namespace {

constexpr char kModuleName[] = "pspencoder.dll";

// The module in the installed modules' folder (the system folder); empty
// when that cannot be had.
TextString InstalledModulePath() {
  TextString path;
  AppendSpecialFolder(CSIDL_SYSTEM, &path);
  if (path.Length() != 0) path.Append(kModuleName);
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
