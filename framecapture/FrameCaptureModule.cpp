// The in-process server's entry: the class factory behind DllGetClassObject.
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/log.h>
}

#include "framecapture/ComIds.h"
#include "framecapture/ComObject.h"
#include "framecapture/FrameCapture.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/ServerLifetime.h"
#include "platform/ModuleExport.h"

namespace framecapture {

namespace {

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  ClassFactory() : ComObject(kIidClassFactory) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    FrameCapture* capture = nullptr;
    try {
      capture = new FrameCapture();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    const HRESULT result = capture->QueryInterface(riid, object);
    capture->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) ServerLifetime::Lock();
    else ServerLifetime::Unlock();
    return S_OK;
  }

 private:
  ~ClassFactory() override = default;
};

// The host owns the console: FFmpeg's messages would otherwise go to its
// standard error.
void SilenceLibraries() {
  static std::once_flag silenced;
  std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

}  // namespace framecapture

PLATFORM_MODULE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_FrameCapture) return CLASS_E_CLASSNOTAVAILABLE;
  framecapture::SilenceLibraries();
  auto* factory = new (std::nothrow) framecapture::ClassFactory();
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(riid, object);
  factory->Release();
  return result;
}
