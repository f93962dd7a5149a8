/*
 * Encodes frames through a codec module bound at run time, raising the scale until the JPEG fits a
 * byte limit. EncodeToSize loops over Encode, which packs the frame and the output buffer into an
 * EncodeJob on its stack and hands its address to the codec. The two static callbacks get that job
 * back: one copies pixels out of the frame, the other appends stream bytes and counts them. The
 * entry pointers are the shared state, so each is tested for null before it is called.
 */
#include "stillframe/JpegCodecLibrary.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kBytesPerPixelConstant = 3;
constexpr int32_t kLayoutConstant = 65;

// Through void (*)(): the one function type that any other converts to quietly.
template <typename Function>
Function AsFunction(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// quant + 25 x attempt, held at the largest scale instead of overflowing for
// a huge quant from the command line.
int32_t ScaleOfAttempt(int32_t quant, int attempt) {
  // The sum is taken in 64 bits before the cap: quant 50 at attempt 3 gives 125, and the largest
  // int32_t plus 25 stays at the largest int32_t.
  const int64_t scale = static_cast<int64_t>(quant) + int64_t{JpegCodecLibrary::kScaleStep} * attempt;
  return static_cast<int32_t>(std::min<int64_t>(scale, std::numeric_limits<int32_t>::max()));
}

}  // namespace

JpegCodecLibrary::JpegCodecLibrary() : JpegCodecLibrary(kCodecFileName) {}

// Keeps the pointer and not a copy, so the text must outlive the object. A virtual call from a
// constructor stops at this class: an override of LoadCodec in a derived class is not run here.
JpegCodecLibrary::JpegCodecLibrary(const char* codecFileName) : codecFileName_(codecFileName) {
  // A codec that did not load makes every encoding fail, which the run reports.
  (void)LoadCodec();
}

// In this body the object is still a JpegCodecLibrary, so a virtual call made by Unload can reach
// ClearEntryPoints above; in the base destructor it no longer could.
JpegCodecLibrary::~JpegCodecLibrary() { (void)Unload(); }  // S_FALSE when nothing was loaded

void JpegCodecLibrary::ClearEntryPoints() {
  decodeEntry_ = nullptr;
  encodeEntry_ = nullptr;
  versionsEntry_ = nullptr;
}

HRESULT JpegCodecLibrary::ResolveEntryPoints() {
  decodeEntry_ = AsFunction<JpegDecodeFunction>(Export("JpegDecode"));
  encodeEntry_ = AsFunction<JpegEncodeFunction>(Export("JpegEncode"));
  versionsEntry_ = AsFunction<JpegCodecVersionsFunction>(Export("JpegCodecVersions"));
  return decodeEntry_ == nullptr || encodeEntry_ == nullptr ? E_FAIL : S_OK;
}

HRESULT JpegCodecLibrary::LoadCodec() {
  return LoadFromFolder(LibraryFolder::SystemFolder, "", codecFileName_, true);
}

std::string JpegCodecLibrary::Versions() const {
  if (versionsEntry_ == nullptr) return {};
  // Two short lines; the module refuses rather than cut them.
  char text[1024];
  if (versionsEntry_(text, sizeof text) != kTqJpegOk) return {};
  // The bounded length keeps the read inside text even if the module wrote no terminator.
  return std::string(text, strnlen(text, sizeof text));
}

int32_t JpegCodecLibrary::Encode(const BYTE* pixels, BYTE* output, int32_t width, int32_t height,
                                 int32_t bitsPerPixel, int32_t capacity, int32_t firstCodecConstant,
                                 int32_t secondCodecConstant, int32_t scale) {
  if (encodeEntry_ == nullptr) return 0;
  // The stride follows from the width, 320 pixels of 32 bits being 1280 bytes, so rows must be
  // packed without padding.
  EncodeJob job = {pixels, width, height, width * bitsPerPixel / 8, bitsPerPixel, output, 0, capacity};
  const int32_t result = encodeEntry_(EncodeOutputCallback, EncodeInputCallback, width, height, 0, 0, width,
                                      height, firstCodecConstant, secondCodecConstant, scale, 0, 0, 0, &job);
  // After a failure output may hold part of a stream; the returned 0 is the caller's sign to
  // ignore it.
  return result == 0 ? job.written : 0;
}

int32_t JpegCodecLibrary::EncodeToSize(const BYTE* pixels, BYTE* output, int32_t width, int32_t height,
                                       int32_t bitsPerPixel, int32_t maxsize, int32_t quant) {
  if (Module() == nullptr) return 0;
  for (int attempt = 0; attempt < kFitAttempts; ++attempt) {
    // Each attempt starts a new job at the front of output, overwriting what a failed one left. A
    // quant of 50 is tried as 50, 75 and so on up to 275.
    const int32_t size = Encode(pixels, output, width, height, bitsPerPixel, maxsize, kBytesPerPixelConstant,
                                kLayoutConstant, ScaleOfAttempt(quant, attempt));
    if (size > 0 && size <= maxsize) return size;
  }
  return 0;
}

int32_t TQJPEG_CALL JpegCodecLibrary::EncodeOutputCallback(const uint8_t* data, int32_t length, void* job) {
  auto* encode = static_cast<EncodeJob*>(job);
  // Added in 64 bits so that the sum cannot wrap. With 90 of 100 bytes used a chunk of 10 is
  // stored and one of 11 is refused whole.
  if (int64_t{encode->written} + length > encode->capacity) return 0;
  memcpy(encode->output + encode->written, data, static_cast<size_t>(length));
  encode->written += length;
  return length;
}

int32_t TQJPEG_CALL JpegCodecLibrary::EncodeInputCallback(uint8_t* destination, int32_t destinationStride,
                                                          int32_t x, int32_t y, int32_t columns, int32_t rows,
                                                          void* job) {
  const auto* encode = static_cast<const EncodeJob*>(job);
  // A block may reach past the frame's edge: at width 100, x 96 and 16 columns, 4 are copied and
  // the rest of the destination row stays untouched.
  if (int64_t{x} + columns > encode->width) columns = encode->width - x;
  if (int64_t{y} + rows > encode->height) rows = encode->height - y;
  if (columns <= 0 || rows <= 0) return 0;
  const int32_t sourceBytesPerPixel = encode->bitsPerPixel / 8;
  for (int32_t r = 0; r < rows; ++r) {
    const BYTE* sourceRow = encode->pixels + static_cast<int64_t>(y + r) * encode->stride +
                            static_cast<int64_t>(x) * sourceBytesPerPixel;
    uint8_t* destinationRow = destination + static_cast<int64_t>(r) * destinationStride;
    for (int32_t c = 0; c < columns; ++c) {
      // Three bytes are taken whatever the source pixel's size, so a fourth byte of a 32-bit pixel
      // is dropped; bitsPerPixel must be at least 24.
      memcpy(destinationRow + 3 * c, sourceRow + static_cast<int64_t>(c) * sourceBytesPerPixel, 3);
    }
  }
  return 0;
}
