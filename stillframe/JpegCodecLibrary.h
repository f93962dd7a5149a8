// The JPEG encoder, bound at run time from the codec module, and the fitting
// of its output to a size limit.
#pragma once

#include <cstdint>
#include <string>

#include "stillframe/DynamicLibrary.h"
#include "tqjpeg/TqJpeg.h"

// The context of one encode, handed back to both callbacks. Owned by Encode
// for the duration of the codec call; the pointers belong to the caller.
struct EncodeJob {
  const BYTE* pixels;  // row 0, pixel 0 of the frame
  int32_t width;
  int32_t height;
  int32_t stride;  // bytes from one frame row to the next: no padding
  int32_t bitsPerPixel;
  BYTE* output;
  int32_t written;   // bytes stored in output so far
  int32_t capacity;  // size of output in bytes
};

// Usable when Module() is non-null after construction; without a codec
// module every encode yields 0 (no JPEG).
class JpegCodecLibrary : public DynamicLibrary {
 public:
  static constexpr char kCodecFileName[] = "tqjpeg.dll";
  static constexpr int kFitAttempts = 10;
  static constexpr int32_t kScaleStep = 25;

  // Loads "tqjpeg.dll" by bare name, then from the system folder.
  JpegCodecLibrary();
  // The same search for another codec module (tests use a scripted one).
  explicit JpegCodecLibrary(const char* codecFileName);
  ~JpegCodecLibrary() override;

  void ClearEntryPoints() override;
  // Binds "JpegDecode" and "JpegEncode"; E_FAIL when either is missing.
  // "JpegCodecVersions" is bound where the module has it.
  [[nodiscard]] HRESULT ResolveEntryPoints() override;
  [[nodiscard]] virtual HRESULT LoadCodec();

  // One encode of a frame into output (capacity bytes). The two codec
  // constants and the scale go to the codec unchanged. Returns the encoded
  // size, or 0 when the codec failed or its output did not fit.
  int32_t Encode(const BYTE* pixels, BYTE* output, int32_t width, int32_t height, int32_t bitsPerPixel,
                 int32_t capacity, int32_t firstCodecConstant, int32_t secondCodecConstant, int32_t scale);
  // Encodes with the scales quant, quant + 25, ... (ten at most) until the
  // output fits maxsize bytes; output holds maxsize bytes. Returns the size
  // of the JPEG in output (1..maxsize), or 0 when none fitted.
  int32_t EncodeToSize(const BYTE* pixels, BYTE* output, int32_t width, int32_t height, int32_t bitsPerPixel,
                       int32_t maxsize, int32_t quant);

  // What the loaded module says of itself and its JPEG library (lines
  // ending in line feeds, as the module wrote them); empty without a module,
  // or for a module without the export or whose answer failed.
  std::string Versions() const;

  // The callbacks given to JpegEncode; job is the EncodeJob.
  // Stores a chunk of the stream: its length, or 0 (nothing stored) when it
  // would not fit.
  static int32_t TQJPEG_CALL EncodeOutputCallback(const uint8_t* data, int32_t length, void* job);
  // Copies the frame region at (x, y), columns x rows, cut to the frame, to
  // destination with destinationStride bytes per row. Always 0.
  static int32_t TQJPEG_CALL EncodeInputCallback(uint8_t* destination, int32_t destinationStride, int32_t x,
                                                 int32_t y, int32_t columns, int32_t rows, void* job);

 private:
  const char* codecFileName_;                 // static text
  JpegDecodeFunction decodeEntry_ = nullptr;  // required to exist; never called
  JpegEncodeFunction encodeEntry_ = nullptr;
  JpegCodecVersionsFunction versionsEntry_ = nullptr;  // optional
};
