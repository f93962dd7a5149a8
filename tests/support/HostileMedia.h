// Small files that declare huge pictures or tables, made in code for the
// budget tests and the fuzz corpora: each costs a reader that trusts its
// header far more memory or time than the file's size suggests.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/AtomBuilder.h"

namespace testsupport {

// A lossless WebP of width x height whose prefix codes each hold one
// symbol, so every pixel costs no bits at all: about 30 bytes.
Bytes MakeFreePixelsWebp(uint32_t width, uint32_t height);
// A 16-bit RGB PNG, interlaced (Adam7), of black pixels; the zlib data is
// about a thousandth of the pixels' size.
Bytes MakeInterlacedDeepPng(uint32_t width, uint32_t height);
// A 16-bit RGB TIFF of one deflated strip of black pixels.
Bytes MakeDeepTiff(uint32_t width, uint32_t height);
// A GIF whose logical screen is width x height, holding one 1x1 image.
Bytes MakeLargeScreenGif(uint32_t width, uint32_t height);
// An 8-bit RLE BMP of width x height that ends at once (all of it background).
Bytes MakeRleBmp(uint32_t width, uint32_t height);

// An H.264 stream (Annex B: start codes) of one IDR picture of
// widthInMacroblocks x heightInMacroblocks, every macroblock predicted flat
// with no residual (one byte each).
struct H264Picture {
  Bytes sps;  // the NAL units without start codes
  Bytes pps;
  Bytes slice;
};
H264Picture MakeFlatH264Picture(uint32_t widthInMacroblocks, uint32_t heightInMacroblocks);
Bytes AnnexB(const H264Picture& picture);

// hevc (an Annex B HEVC stream of one layer) with its sequence parameter
// set stating width x height, the rest of the stream as it was.
Bytes WithHevcPictureSize(const Bytes& hevc, uint32_t width, uint32_t height);

// An 'avc1' sample description ('stsd' atom) of the picture's parameter
// sets, stating width x height.
Bytes MakeAvcSampleDescriptions(const H264Picture& picture, uint16_t width, uint16_t height);

// mp4 (an MP4 file whose 'moov' follows its 'mdat') with every video
// track's tables declaring `samples` samples of one byte in one chunk.
Bytes DeclareManySamples(const Bytes& mp4, uint32_t samples);

// zlib data (RFC 1950) of count zero bytes, made without holding them.
Bytes ZlibOfZeros(uint64_t count);

}  // namespace testsupport
