#include "tqjpeg/JpegEncoder.h"

#include <cstddef>

#include "tqjpeg/JpegErrorTrap.h"
#include "tqjpeg/JpegStripe.h"

namespace {

// Destination manager that hands each full chunk to the caller's output
// callback and the rest when the stream ends.
struct ChunkDestination {
  jpeg_destination_mgr manager;  // first member: cinfo->dest is this address
  JpegEncodeOutputFunction output;
  void* context;
  JpegErrorTrap* trap;
  JOCTET buffer[kJpegChunkBytes];

  static ChunkDestination* Of(j_compress_ptr info) { return reinterpret_cast<ChunkDestination*>(info->dest); }

  void Rewind() {
    manager.next_output_byte = buffer;
    manager.free_in_buffer = kJpegChunkBytes;
  }

  // A chunk the caller does not take whole ends the encode at once, so a cut
  // stream is never reported as a JPEG.
  void Deliver(size_t length) {
    if (length == 0) return;
    const int32_t length32 = static_cast<int32_t>(length);
    if (output(buffer, length32, context) < length32) trap->Fail(kTqJpegOutputRefused);
  }
};

void InitDestination(j_compress_ptr info) { ChunkDestination::Of(info)->Rewind(); }

boolean EmptyDestination(j_compress_ptr info) {
  // The library calls this with the buffer full, whatever free_in_buffer says.
  ChunkDestination* destination = ChunkDestination::Of(info);
  destination->Deliver(kJpegChunkBytes);
  destination->Rewind();
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  ChunkDestination* destination = ChunkDestination::Of(info);
  destination->Deliver(kJpegChunkBytes - destination->manager.free_in_buffer);
}

void Configure(jpeg_compress_struct& info, const JpegEncodeRequest& request) {
  info.image_width = static_cast<JDIMENSION>(request.width);
  info.image_height = static_cast<JDIMENSION>(request.height);
  info.input_components = kTqJpegBytesPerPixel;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);  // YCbCr, 4:2:0, baseline Huffman coding
  jpeg_set_linear_quality(&info, request.scale, TRUE);
  info.optimize_coding = TRUE;
}

// Everything that may jump back to the trap. No object with a destructor
// lives here: stripe memory comes from the library's own image pool.
void Compress(jpeg_compress_struct& info, const JpegEncodeRequest& request) {
  jpeg_start_compress(&info, TRUE);
  JpegStripe stripe;
  AllocateStripe(reinterpret_cast<j_common_ptr>(&info), request.width, &stripe);

  JpegErrorTrap* trap = JpegErrorTrap::Of(reinterpret_cast<j_common_ptr>(&info));
  while (info.next_scanline < info.image_height) {
    const int32_t y = static_cast<int32_t>(info.next_scanline);
    const int32_t count = request.height - y < kJpegStripeRows ? request.height - y : kJpegStripeRows;
    if (request.input(stripe.pixels, stripe.stride, request.regionX, request.regionY + y, request.width,
                      count, request.context) != 0)
      trap->Fail(kTqJpegInputFailed);
    int32_t written = 0;
    while (written < count)
      written += static_cast<int32_t>(
          jpeg_write_scanlines(&info, stripe.rows + written, static_cast<JDIMENSION>(count - written)));
  }
  jpeg_finish_compress(&info);
}

}  // namespace

int32_t EncodeJpeg(const JpegEncodeRequest& request) {
  jpeg_compress_struct info{};
  JpegErrorTrap trap;
  ChunkDestination destination;
  destination.output = request.output;
  destination.context = request.context;
  destination.trap = &trap;
  destination.manager.init_destination = InitDestination;
  destination.manager.empty_output_buffer = EmptyDestination;
  destination.manager.term_destination = TermDestination;

  trap.Attach(reinterpret_cast<j_common_ptr>(&info));
  return trap.Run(reinterpret_cast<j_common_ptr>(&info), [&] {
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    Configure(info, request);
    Compress(info, request);
  });
}
