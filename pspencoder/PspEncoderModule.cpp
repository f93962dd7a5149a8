// The component's one export.
#include "framecapture/LibraryMessages.h"
#include "pspencoder/MovieEncoder.h"
#include "pspencoder/PspEncoderInterface.h"

extern "C" __attribute__((visibility("default"))) HRESULT PspEncodeMovie(const PspEncodeSettings* settings,
                                                                         PspEncodeOutcome* outcome) {
  if (settings == nullptr || outcome == nullptr || settings->structBytes != sizeof(PspEncodeSettings) ||
      settings->sourcePath == nullptr || settings->outputPath == nullptr)
    return E_INVALIDARG;
  *outcome = PspEncodeOutcome{};
  // What went wrong is said in the outcome, not on the program's console.
  framecapture::SilenceLibraryMessages();
  try {
    return pspencoder::EncodeMovie(*settings, outcome);
  } catch (...) {
    return E_OUTOFMEMORY;  // the only exception the run's containers throw
  }
}
