// The in-process server's entry: the class factory behind DllGetClassObject.
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "framecapture/ClassFactory.h"
#include "framecapture/FrameCapture.h"
#include "framecapture/FrameCaptureInterface.h"

namespace framecapture {

namespace {

// The host owns the console: FFmpeg's messages would otherwise go to its
// standard error.
void SilenceLibraries() {
  static std::once_flag silenced;
  std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

}  // namespace framecapture

// On Windows exports.def names the exports; elsewhere everything but them is
// hidden, so they are marked visible.
#if defined(_WIN32)
#define FRAMECAPTURE_EXPORT extern "C"
#else
#define FRAMECAPTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FRAMECAPTURE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_FrameCapture) return CLASS_E_CLASSNOTAVAILABLE;
  framecapture::SilenceLibraries();
  return framecapture::ClassFactory<framecapture::FrameCapture>::Get(riid, object);
}
