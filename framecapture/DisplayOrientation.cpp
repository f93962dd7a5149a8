#include "framecapture/DisplayOrientation.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

namespace framecapture {

DisplayOrientation OrientationFromMatrix(const int32_t* matrix) {
  DisplayOrientation orientation;
  if (matrix == nullptr) return orientation;
  // A displayed point is (a x + c y + tx, b x + d y + ty) of the stored point (x, y).
  const int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  // An entry counts when it outweighs its neighbour twice over: a turn up
  // to about 26 degrees past a quarter turn counts as that quarter turn.
  const auto dominates = [](int64_t major, int64_t minor) {
    return std::llabs(major) > 2 * std::llabs(minor);
  };
  if (dominates(a, b) && dominates(d, c)) {
    orientation.mirrorColumns = a < 0;
    orientation.mirrorRows = d < 0;
  } else if (dominates(b, a) && dominates(c, d)) {
    // x' = c y, y' = b x: the displayed column runs along the stored rows.
    orientation.transposed = true;
    orientation.mirrorColumns = b < 0;
    orientation.mirrorRows = c < 0;
  }
  return orientation;
}

namespace {

const int32_t* StreamMatrix(const AVStream* stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
  const AVPacketSideData* data = av_packet_side_data_get(
      stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  if (data == nullptr || data->size < 9 * sizeof(int32_t)) return nullptr;
  return reinterpret_cast<const int32_t*>(data->data);
#else
#if LIBAVFORMAT_VERSION_MAJOR < 59
  int size = 0;  // the size was an int before
#else
  size_t size = 0;
#endif
  const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || static_cast<size_t>(size) < 9 * sizeof(int32_t)) return nullptr;
  return reinterpret_cast<const int32_t*>(data);
#endif
}

const int32_t* FrameMatrix(const AVFrame* frame) {
  const AVFrameSideData* data =
      av_frame_get_side_data(const_cast<AVFrame*>(frame), AV_FRAME_DATA_DISPLAYMATRIX);
  if (data == nullptr || data->size < 9 * sizeof(int32_t)) return nullptr;
  return reinterpret_cast<const int32_t*>(data->data);
}

}  // namespace

DisplayOrientation OrientationOf(const AVStream* stream, const AVFrame* frame) {
  const int32_t* matrix = StreamMatrix(stream);
  if (matrix == nullptr && frame != nullptr) matrix = FrameMatrix(frame);
  return OrientationFromMatrix(matrix);
}

std::vector<uint8_t> Orient(const std::vector<uint8_t>& stored, int width, int height,
                            DisplayOrientation orientation) {
  const int shownWidth = orientation.transposed ? height : width;
  const int shownHeight = orientation.transposed ? width : height;
  std::vector<uint8_t> shown(stored.size());
  const size_t storedRow = static_cast<size_t>(width) * 3;
  for (int y = 0; y < shownHeight; ++y) {
    uint8_t* out = shown.data() + static_cast<size_t>(y) * shownWidth * 3;
    for (int x = 0; x < shownWidth; ++x, out += 3) {
      int u = orientation.transposed ? y : x;
      int v = orientation.transposed ? x : y;
      if (orientation.mirrorColumns) u = width - 1 - u;
      if (orientation.mirrorRows) v = height - 1 - v;
      memcpy(out, stored.data() + storedRow * v + static_cast<size_t>(u) * 3, 3);
    }
  }
  return shown;
}

}  // namespace framecapture
