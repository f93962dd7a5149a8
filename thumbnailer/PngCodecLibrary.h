// The PNG encoder, bound at run time from the PNG codec module.
#pragma once

#include <cstdint>

#include "common/MemoryBuffer.h"
#include "stillframe/DynamicLibrary.h"
#include "tqpng/TqPng.h"

// Usable when Module() is non-null after construction; without the module
// every encode fails.
class PngCodecLibrary : public DynamicLibrary {
 public:
  static constexpr char kCodecFileName[] = "tqpng.dll";

  // Loads "tqpng.dll" by bare name, then from the system folder.
  PngCodecLibrary();
  // The same search for another codec module.
  explicit PngCodecLibrary(const char* codecFileName);
  ~PngCodecLibrary() override;

  void ClearEntryPoints() override;
  // Binds "PngEncode"; E_FAIL when it is missing.
  [[nodiscard]] HRESULT ResolveEntryPoints() override;

  // Encodes width x height pixels (rows of 3 x width bytes, blue-green-red,
  // top row first) into *png, which grows as needed; *size gets the PNG's
  // length. E_FAIL without a module or when the codec fails, E_OUTOFMEMORY
  // when the buffer cannot grow; *size is 0 then.
  [[nodiscard]] HRESULT Encode(const BYTE* pixels, int32_t width, int32_t height, MemoryBuffer* png,
                               uint64_t* size);

 private:
  struct EncodeSink {
    MemoryBuffer* png;
    uint64_t written;
    bool outOfMemory;
  };
  // Appends the chunk, growing the buffer by doubling: its length, or 0
  // when there is no memory for it.
  static int32_t TQPNG_CALL AppendChunk(const uint8_t* data, int32_t length, void* sink);

  const char* codecFileName_;  // static text
  PngEncodeFunction encodeEntry_ = nullptr;
};
