// The in-process server's entry: the class factory behind DllGetClassObject.
#include "framecapture/ClassFactory.h"
#include "framecapture/FrameCapture.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/LibraryMessages.h"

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
  framecapture::SilenceLibraryMessages();
  return framecapture::ClassFactory<framecapture::FrameCapture>::Get(riid, object);
}
