#include "framecapture/FrameScaler.h"

#include <cstring>

namespace framecapture {

namespace {

void SetColourDetails(SwsContext* scaler, const AVFrame* picture) {
  const int matrix =
      picture->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : picture->colorspace;
  const int* coefficients = sws_getCoefficients(matrix);
  const int sourceFullRange = picture->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  // The old full-range "J" formats carry their range in the format itself,
  // which the scaler already knows; only the others are told.
  int* ignoredTable = nullptr;
  int currentSourceRange = 0, currentDestinationRange = 0, brightness = 0, contrast = 0,
      saturation = 0;
  if (sws_getColorspaceDetails(scaler, &ignoredTable, &currentSourceRange, &ignoredTable,
                               &currentDestinationRange, &brightness, &contrast, &saturation) < 0)
    return;
  sws_setColorspaceDetails(scaler, coefficients, currentSourceRange | sourceFullRange, coefficients,
                           1, brightness, contrast, saturation);
}

}  // namespace

[[nodiscard]] HRESULT ScaleToBgr(const AVFrame* picture, int width, int height, std::vector<uint8_t>* pixels) {
  ScalerOwner scaler(sws_getContext(picture->width, picture->height,
                                    static_cast<AVPixelFormat>(picture->format), width, height,
                                    AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return E_FAIL;
  SetColourDetails(scaler.get(), picture);

  // The scaler writes whole aligned rows; it works into a frame of its own
  // and the rows are then packed without padding.
  FrameOwner scaled(av_frame_alloc());
  if (!scaled) return E_OUTOFMEMORY;
  scaled->format = AV_PIX_FMT_BGR24;
  scaled->width = width;
  scaled->height = height;
  if (av_frame_get_buffer(scaled.get(), 0) < 0) return E_OUTOFMEMORY;
  if (sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, scaled->data,
                scaled->linesize) != height)
    return E_FAIL;

  const size_t rowBytes = static_cast<size_t>(width) * 3;
  pixels->resize(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    memcpy(pixels->data() + rowBytes * y,
           scaled->data[0] + static_cast<ptrdiff_t>(scaled->linesize[0]) * y, rowBytes);
  return S_OK;
}

}  // namespace framecapture
