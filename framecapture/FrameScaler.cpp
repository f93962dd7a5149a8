#include "framecapture/FrameScaler.h"

#include <cstring>

#include "framecapture/FrameColour.h"
#include "framecapture/WideColour.h"

namespace framecapture {

namespace {

// The matrix a picture's pixels were coded with: its tag, else swscale's
// default (BT.601), as FFmpeg's own tools assume.
int MatrixOf(const AVFrame* picture) {
  const AVColorSpace matrix = MatrixTagOf(picture);
  switch (matrix) {
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
    case AVCOL_SPC_RGB:
      return SWS_CS_DEFAULT;
    case AVCOL_SPC_BT2020_CL:  // swscale knows only the non-constant matrix
      return SWS_CS_BT2020;
    default:
      return matrix;
  }
}

void SetColourDetails(SwsContext* scaler, const AVFrame* picture) {
  const int* coefficients = sws_getCoefficients(MatrixOf(picture));
  const int sourceFullRange = RangeOf(picture) == AVCOL_RANGE_JPEG ? 1 : 0;
  // The old full-range "J" formats carry their range in the format itself,
  // which the scaler already knows; only the others are told.
  int* ignoredTable = nullptr;
  int currentSourceRange = 0, currentDestinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler, &ignoredTable, &currentSourceRange, &ignoredTable,
                               &currentDestinationRange, &brightness, &contrast, &saturation) < 0)
    return;
  sws_setColorspaceDetails(scaler, coefficients, currentSourceRange | sourceFullRange, coefficients, 1,
                           brightness, contrast, saturation);
}

// The whole picture scaled to width x height in `format`, into *scaled.
[[nodiscard]] HRESULT Scale(const AVFrame* picture, int width, int height, AVPixelFormat format,
                            FrameOwner* scaled) {
  ScalerOwner scaler(sws_getContext(picture->width, picture->height,
                                    static_cast<AVPixelFormat>(picture->format), width, height, format,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return E_FAIL;
  SetColourDetails(scaler.get(), picture);
  // The scaler writes whole aligned rows, into a frame of its own.
  scaled->reset(av_frame_alloc());
  if (!*scaled) return E_OUTOFMEMORY;
  (*scaled)->format = format;
  (*scaled)->width = width;
  (*scaled)->height = height;
  if (av_frame_get_buffer(scaled->get(), 0) < 0) return E_OUTOFMEMORY;
  if (sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, (*scaled)->data,
                (*scaled)->linesize) != height)
    return E_FAIL;
  return S_OK;
}

}  // namespace

[[nodiscard]] HRESULT ScaleToBgr(const AVFrame* picture, int width, int height,
                                 std::vector<uint8_t>* pixels) {
  FrameOwner scaled;
  const AVColorTransferCharacteristic transfer = TransferOf(picture);
  const AVColorPrimaries primaries = PrimariesOf(picture);
  if (NeedsWideColourConversion(transfer, primaries)) {
    const HRESULT result = Scale(picture, width, height, AV_PIX_FMT_RGB48, &scaled);
    if (FAILED(result)) return result;
    ConvertToBt709(scaled->data[0], scaled->linesize[0], width, height, transfer, primaries, pixels);
    return S_OK;
  }
  const HRESULT result = Scale(picture, width, height, AV_PIX_FMT_BGR24, &scaled);
  if (FAILED(result)) return result;
  // Rows packed without padding.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  pixels->resize(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    memcpy(pixels->data() + rowBytes * y, scaled->data[0] + static_cast<ptrdiff_t>(scaled->linesize[0]) * y,
           rowBytes);
  return S_OK;
}

}  // namespace framecapture
