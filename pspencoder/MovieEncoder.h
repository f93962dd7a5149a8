// The run of the encoding component: the source demuxed, each stream copied
// or decoded, filtered and encoded, and the intermediate MP4 written.
#pragma once

#include "pspencoder/PspEncoderInterface.h"

namespace pspencoder {

// As PspEncodeMovie (PspEncoderInterface.h).
[[nodiscard]] HRESULT EncodeMovie(const PspEncodeSettings& settings, PspEncodeOutcome* outcome);

}  // namespace pspencoder
