// The in-process server's entry: the class factory behind DllGetClassObject.
#include "framecapture/ClassFactory.h"
#include "framecapture/FrameCapture.h"
#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/LibraryMessages.h"
#include "platform/ModuleExport.h"

PLATFORM_MODULE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_FrameCapture) return CLASS_E_CLASSNOTAVAILABLE;
  framecapture::SilenceLibraryMessages();
  return framecapture::ClassFactory<framecapture::FrameCapture>::Get(riid, object);
}
