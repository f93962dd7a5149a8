#include "thumbnailer/PngCodecLibrary.h"

#include <algorithm>
#include <cstring>

namespace {

// Enough for the PNG of a small thumbnail without growing.
constexpr uint64_t kFirstCapacity = 64 * 1024;

// Through void (*)(): the one function type that any other converts to quietly.
template <typename Function>
Function AsFunction(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

PngCodecLibrary::PngCodecLibrary() : PngCodecLibrary(kCodecFileName) {}

PngCodecLibrary::PngCodecLibrary(const char* codecFileName) : codecFileName_(codecFileName) {
  // A codec that did not load makes every encoding fail, which the run reports.
  (void)LoadFromFolder(LibraryFolder::SystemFolder, "", codecFileName_, true);
}

PngCodecLibrary::~PngCodecLibrary() { (void)Unload(); }  // S_FALSE when nothing was loaded

void PngCodecLibrary::ClearEntryPoints() { encodeEntry_ = nullptr; }

HRESULT PngCodecLibrary::ResolveEntryPoints() {
  encodeEntry_ = AsFunction<PngEncodeFunction>(Export("PngEncode"));
  return encodeEntry_ == nullptr ? E_FAIL : S_OK;
}

HRESULT PngCodecLibrary::Encode(const BYTE* pixels, int32_t width, int32_t height, MemoryBuffer* png,
                                uint64_t* size) {
  *size = 0;
  if (encodeEntry_ == nullptr) return E_FAIL;
  EncodeSink sink = {png, 0, false};
  const int32_t result = encodeEntry_(&PngCodecLibrary::AppendChunk, pixels, width, height, width * 3, &sink);
  if (sink.outOfMemory) return E_OUTOFMEMORY;
  if (result != kTqPngOk) return E_FAIL;
  *size = sink.written;
  return S_OK;
}

int32_t TQPNG_CALL PngCodecLibrary::AppendChunk(const uint8_t* data, int32_t length, void* sink) {
  auto* encode = static_cast<EncodeSink*>(sink);
  if (length <= 0) return length;
  const uint64_t needed = encode->written + static_cast<uint64_t>(length);
  if (needed > encode->png->Capacity()) {
    const uint64_t grown = std::max({needed, 2 * encode->png->Capacity(), kFirstCapacity});
    if (FAILED(encode->png->Resize(grown, ResizeFlags::kKeep))) {
      encode->outOfMemory = true;
      return 0;
    }
  }
  memcpy(encode->png->Data() + encode->written, data, static_cast<size_t>(length));
  encode->written = needed;
  return length;
}
