// A decoded picture's colour tags, as codes the program's enums name.
#pragma once

#include <cstring>

#include "framecapture/FfmpegOwners.h"

namespace framecapture {

// FFmpeg stores the code a stream gives, also one its enum does not name
// (a hostile stream's 88 for its transfer): such a field is read as the
// number it holds, and a code outside 0 .. count-1 is unspecified.
template <typename Enum>
Enum NamedCode(const Enum& field, int count, Enum unspecified) {
  int code = 0;
  static_assert(sizeof(field) == sizeof(code));
  std::memcpy(&code, &field, sizeof code);
  return code >= 0 && code < count ? static_cast<Enum>(code) : unspecified;
}

inline AVColorTransferCharacteristic TransferOf(const AVFrame* picture) {
  return NamedCode(picture->color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
}
inline AVColorPrimaries PrimariesOf(const AVFrame* picture) {
  return NamedCode(picture->color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
}
inline AVColorSpace MatrixTagOf(const AVFrame* picture) {
  return NamedCode(picture->colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
}
inline AVColorRange RangeOf(const AVFrame* picture) {
  return NamedCode(picture->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
}

}  // namespace framecapture
