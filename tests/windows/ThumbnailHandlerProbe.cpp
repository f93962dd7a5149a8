// thumbnailprobe.exe: asks the thumbnail handler for one thumbnail as the
// shell does, for the tests under Wine.
//   thumbnailprobe <clip> <cx> <bitmap.bmp> [file|memory] [com|<dll>]
// The handler is created through COM (CoCreateInstance of the registered
// class) or, given a DLL's path, through that DLL's DllGetClassObject. It is
// initialised with a stream on the clip: one the shell's function opens on
// the file, or one over the clip's bytes in memory, behind which there is no
// file at all. The lines printed:
//   result <HRESULT of GetThumbnail, 8 hex digits>
//   milliseconds <time GetThumbnail took>
//   bitmap <width> <height> <bits per pixel> <alpha type>    (on success)
// and on success the bitmap's pixels are written as a 24-bit BMP.
//   thumbnailprobe contract <clip> [com|<dll>]
// checks the calls' contract and prints one "ok:" or "FAIL:" line each.
// Exit status 0 when the probe could ask (whatever the handler answered),
// 1 when it could not.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "thumbnailhandler/ThumbnailHandlerIds.h"

namespace {

template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  Interface** Out() { return &pointer_; }
  void** OutVoid() { return reinterpret_cast<void**>(&pointer_); }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);

std::wstring Wide(const char* text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(units > 0 ? units : 1, L'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

// A new handler's IThumbnailProvider, created as `how` says.
HRESULT CreateHandler(const char* how, IThumbnailProvider** provider) {
  if (strcmp(how, "com") == 0)
    return CoCreateInstance(thumbnailhandler::kClsidVideoThumbnailProvider, nullptr, CLSCTX_INPROC_SERVER,
                            __uuidof(IThumbnailProvider), reinterpret_cast<void**>(provider));
  HMODULE module = LoadLibraryW(Wide(how).c_str());  // stays loaded for the probe's life
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (entry == nullptr) return E_NOINTERFACE;
  ComPointer<IClassFactory> factory;
  const HRESULT got =
      entry(thumbnailhandler::kClsidVideoThumbnailProvider, IID_IClassFactory, factory.OutVoid());
  if (FAILED(got)) return got;
  return factory->CreateInstance(nullptr, __uuidof(IThumbnailProvider), reinterpret_cast<void**>(provider));
}

HRESULT OpenStream(const char* clip, const char* kind, IStream** stream) {
  if (strcmp(kind, "memory") != 0)
    return SHCreateStreamOnFileEx(Wide(clip).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                  FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream);
  std::ifstream file(clip, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) return E_FAIL;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size() > 0 ? bytes.size() : 1);
  if (memory == nullptr) return E_OUTOFMEMORY;
  void* at = GlobalLock(memory);
  memcpy(at, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  ComPointer<IStream> made;
  const HRESULT result = CreateStreamOnHGlobal(memory, TRUE, made.Out());  // frees the memory with the stream
  if (FAILED(result)) {
    GlobalFree(memory);
    return result;
  }
  ULARGE_INTEGER size;
  size.QuadPart = bytes.size();
  made->SetSize(size);  // the block may be larger than the bytes
  *stream = made.Get();
  (*stream)->AddRef();
  return S_OK;
}

// The bitmap's pixels, top row first, as 24-bit BMP rows (bottom row first).
bool WriteBmp(HBITMAP bitmap, int width, int height, const char* path) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != height) return false;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> body(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      memcpy(&body[static_cast<size_t>(height - 1 - y) * stride + x * 3],
             &pixels[(static_cast<size_t>(y) * width + x) * 4], 3);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + body.size());
  BITMAPINFOHEADER header = info.bmiHeader;
  header.biHeight = height;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(body.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&header), sizeof(header));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

int Probe(const char* clip, UINT cx, const char* bmp, const char* streamKind, const char* how) {
  ComPointer<IThumbnailProvider> provider;
  HRESULT result = CreateHandler(how, provider.Out());
  if (FAILED(result)) {
    printf("cannot create the handler: %08lX\n", static_cast<unsigned long>(result));
    return 1;
  }
  ComPointer<IInitializeWithStream> initialize;
  ComPointer<IStream> stream;
  result = provider->QueryInterface(__uuidof(IInitializeWithStream), initialize.OutVoid());
  if (SUCCEEDED(result)) result = OpenStream(clip, streamKind, stream.Out());
  if (SUCCEEDED(result)) result = initialize->Initialize(stream.Get(), STGM_READ);
  if (FAILED(result)) {
    printf("cannot initialise the handler: %08lX\n", static_cast<unsigned long>(result));
    return 1;
  }
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  const auto start = std::chrono::steady_clock::now();
  result = provider->GetThumbnail(cx, &bitmap, &alpha);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  printf("result %08lX\n", static_cast<unsigned long>(result));
  printf("milliseconds %lld\n",
         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  if (FAILED(result)) return bitmap == nullptr ? 0 : 1;
  BITMAP shape{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(shape), &shape) == 0) {
    printf("no bitmap\n");
    return 1;
  }
  printf("bitmap %ld %ld %d %d\n", shape.bmWidth, shape.bmHeight, shape.bmBitsPixel, static_cast<int>(alpha));
  const bool written = WriteBmp(bitmap, shape.bmWidth, shape.bmHeight, bmp);
  DeleteObject(bitmap);
  return written ? 0 : 1;
}

int failures = 0;
void Check(bool ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++failures;
}

// The calls' contract, on one handler.
int Contract(const char* clip, const char* how) {
  ComPointer<IThumbnailProvider> provider;
  if (FAILED(CreateHandler(how, provider.Out()))) {
    printf("cannot create the handler\n");
    return 1;
  }
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_ARGB;
  Check(provider->GetThumbnail(96, &bitmap, &alpha) == E_UNEXPECTED && bitmap == nullptr,
        "a thumbnail before Initialize is E_UNEXPECTED");
  Check(provider->GetThumbnail(96, nullptr, &alpha) == E_POINTER, "no bitmap pointer is E_POINTER");
  ComPointer<IInitializeWithStream> initialize;
  ComPointer<IStream> stream;
  if (FAILED(provider->QueryInterface(__uuidof(IInitializeWithStream), initialize.OutVoid())) ||
      FAILED(OpenStream(clip, "file", stream.Out()))) {
    printf("cannot set up the stream\n");
    return 1;
  }
  Check(initialize->Initialize(nullptr, STGM_READ) == E_POINTER, "Initialize without a stream is E_POINTER");
  Check(initialize->Initialize(stream.Get(), STGM_READ) == S_OK, "Initialize with a stream");
  Check(initialize->Initialize(stream.Get(), STGM_READ) == HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED),
        "a second Initialize is refused");
  Check(provider->GetThumbnail(0, &bitmap, &alpha) == E_INVALIDARG && bitmap == nullptr,
        "cx 0 is E_INVALIDARG");
  Check(provider->GetThumbnail(100000, &bitmap, &alpha) == E_INVALIDARG && bitmap == nullptr,
        "a huge cx is E_INVALIDARG");
  // The stream moved by someone else before the call: it is read from its start.
  LARGE_INTEGER middle;
  middle.QuadPart = 1000;
  stream->Seek(middle, STREAM_SEEK_SET, nullptr);
  for (int round = 0; round < 2; ++round) {
    bitmap = nullptr;
    const HRESULT result = provider->GetThumbnail(64, &bitmap, &alpha);
    BITMAP shape{};
    const bool made = SUCCEEDED(result) && bitmap != nullptr &&
                      GetObjectW(bitmap, sizeof(shape), &shape) != 0 && shape.bmWidth == 64 &&
                      alpha == WTSAT_RGB;
    Check(made,
          round == 0 ? "a thumbnail from a stream left in its middle" : "a second thumbnail of one stream");
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  ComPointer<IUnknown> unknown;
  Check(provider->QueryInterface(IID_IUnknown, unknown.OutVoid()) == S_OK, "IUnknown");
  ComPointer<IUnknown> other;
  Check(
      provider->QueryInterface(IID_IClassFactory, other.OutVoid()) == E_NOINTERFACE && other.Get() == nullptr,
      "another interface is E_NOINTERFACE");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int status = 1;
  if (argc >= 3 && strcmp(argv[1], "contract") == 0) {
    status = Contract(argv[2], argc > 3 ? argv[3] : "com");
  } else if (argc >= 4) {
    status = Probe(argv[1], static_cast<UINT>(strtoul(argv[2], nullptr, 10)), argv[3],
                   argc > 4 ? argv[4] : "file", argc > 5 ? argv[5] : "com");
  } else {
    printf(
        "usage: thumbnailprobe <clip> <cx> <bitmap.bmp> [file|memory] [com|<dll>]\n"
        "       thumbnailprobe contract <clip> [com|<dll>]\n");
  }
  CoUninitialize();
  return status;
}
