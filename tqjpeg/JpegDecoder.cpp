/*
 * Decodes one JPEG with libjpeg between two callbacks. The library asks ChunkSource for bytes,
 * which calls the input callback chunk by chunk, while Decompress collects rows into a stripe and
 * hands each stripe to the output callback. Failures on either side go through the shared
 * JpegErrorTrap, which ends the run and gives DecodeJpeg its result.
 */
#include "tqjpeg/JpegDecoder.h"

#include <cstddef>

#include "tqjpeg/JpegErrorTrap.h"
#include "tqjpeg/JpegStripe.h"

namespace {

// Source manager that refills from the caller's input callback. Running dry
// before the end-of-image marker is a truncated stream, never patched over.
struct ChunkSource {
  jpeg_source_mgr manager;  // first member: cinfo->src is this address
  JpegDecodeInputFunction input;
  void* context;
  JpegErrorTrap* trap;
  JOCTET buffer[kJpegChunkBytes];

  static ChunkSource* Of(j_decompress_ptr info) { return reinterpret_cast<ChunkSource*>(info->src); }

  // Replaces the whole buffer, so it may be called only when the bytes left in it are used up or
  // to be skipped. The count is checked before the library sees it, as it becomes the readable
  // length.
  void Refill() {
    const int32_t count = input(buffer, static_cast<int32_t>(kJpegChunkBytes), context);
    if (count < 0 || count > static_cast<int32_t>(kJpegChunkBytes)) trap->Fail(kTqJpegInputFailed);
    if (count == 0) trap->Fail(kTqJpegCodecError);
    manager.next_input_byte = buffer;
    manager.bytes_in_buffer = static_cast<size_t>(count);
  }
};

void InitSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info) {
  ChunkSource::Of(info)->Refill();
  return TRUE;
}

// A skip may span several chunks: with 4 bytes buffered, skipping 10 drops those 4, refills, then
// steps 6 into the new chunk. A skip that ends exactly at the buffer's end does not refill.
void SkipSource(j_decompress_ptr info, long count) {
  ChunkSource* source = ChunkSource::Of(info);
  if (count <= 0) return;
  size_t remaining = static_cast<size_t>(count);
  while (remaining > source->manager.bytes_in_buffer) {
    remaining -= source->manager.bytes_in_buffer;
    source->Refill();
  }
  source->manager.next_input_byte += remaining;
  source->manager.bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

// Everything that may jump back to the trap; no object with a destructor
// lives here (see JpegErrorTrap.h).
void Decompress(jpeg_decompress_struct& info, const JpegDecodeRequest& request) {
  jpeg_read_header(&info, TRUE);
  // Must stand between these two calls: reading the header sets a default colour space, and
  // starting fixes the output format.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  JpegErrorTrap* trap = JpegErrorTrap::Of(reinterpret_cast<j_common_ptr>(&info));
  if (info.output_components != kTqJpegBytesPerPixel) trap->Fail(kTqJpegCodecError);
  const int32_t width = static_cast<int32_t>(info.output_width);
  // Written before the first stripe goes out, so the output callback can already rely on them;
  // they stay set if decoding fails later.
  if (request.width != nullptr) *request.width = width;
  if (request.height != nullptr) *request.height = static_cast<int32_t>(info.output_height);

  JpegStripe stripe;
  AllocateStripe(reinterpret_cast<j_common_ptr>(&info), width, &stripe);

  while (info.output_scanline < info.output_height) {
    const int32_t y = static_cast<int32_t>(info.output_scanline);
    int32_t count = 0;
    // The library may return fewer rows than asked for, so the stripe is filled in a loop. Only
    // the last one can be short: if a stripe held 16 rows, 40 rows would go out as 16, 16 and 8,
    // at y 0, 16 and 32.
    while (count < kJpegStripeRows && info.output_scanline < info.output_height)
      count += static_cast<int32_t>(
          jpeg_read_scanlines(&info, stripe.rows + count, static_cast<JDIMENSION>(kJpegStripeRows - count)));
    if (request.output(stripe.pixels, stripe.stride, 0, y, width, count, request.context) != 0)
      trap->Fail(kTqJpegOutputRefused);
  }
  // Reads on to the end-of-image marker, so a stream cut after its last row still fails, though
  // all stripes were delivered.
  jpeg_finish_decompress(&info);
}

}  // namespace

int32_t DecodeJpeg(const JpegDecodeRequest& request) {
  jpeg_decompress_struct info{};
  JpegErrorTrap trap;
  ChunkSource source;
  source.input = request.input;
  source.context = request.context;
  source.trap = &trap;
  // An empty buffer makes the library's first read call FillSource, which is why InitSource has
  // nothing to do.
  source.manager.next_input_byte = nullptr;
  source.manager.bytes_in_buffer = 0;
  source.manager.init_source = InitSource;
  source.manager.fill_input_buffer = FillSource;
  source.manager.skip_input_data = SkipSource;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = TermSource;

  // Attached before the decompressor is created, because creation itself can already report an
  // error.
  trap.Attach(reinterpret_cast<j_common_ptr>(&info));
  return trap.Run(reinterpret_cast<j_common_ptr>(&info), [&] {
    jpeg_create_decompress(&info);
    // Set only after creation, which clears the struct.
    info.src = &source.manager;
    Decompress(info, request);
  });
}
