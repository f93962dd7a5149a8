// Pictures that swscale alone would show in the wrong colours: HDR (PQ or
// HLG transfer) and BT.2020 primaries. They are scaled to 16-bit RGB with
// their own matrix and range, then turned into BT.709 SDR here: to linear
// light (PQ: 1.0 is 100 cd/m2; HLG: the display light of a 1000 cd/m2
// display, each component raised to the system gamma 1.2), BT.2020 primaries to BT.709, HDR highlights compressed with
// Hable's filmic curve per pixel on its largest component (the shape of
// FFmpeg's tonemap=hable filter with no desaturation, peak 1000 cd/m2), and
// back through BT.1886's display gamma of 2.4. SDR BT.2020 pictures take the
// same road without the tone mapping.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace framecapture {

// True when a picture so tagged needs the conversion below.
bool NeedsWideColourConversion(AVColorTransferCharacteristic transfer, AVColorPrimaries primaries);

// rgb48: width x height pixels of native-endian 16-bit red, green, blue,
// rows rgbStride bytes apart. Writes blue, green, red bytes, rows of exactly
// 3 * width, into *bgr (resized).
void ConvertToBt709(const uint8_t* rgb48, int rgbStride, int width, int height,
                    AVColorTransferCharacteristic transfer, AVColorPrimaries primaries,
                    std::vector<uint8_t>* bgr);

}  // namespace framecapture
