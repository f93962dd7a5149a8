// IUnknown for the component's objects, each of which implements one
// interface: a thread-safe reference count that deletes the object at zero,
// and QueryInterface for IUnknown and that interface's id.
#pragma once

#include <atomic>

#include "framecapture/ComIds.h"
#include "framecapture/ServerLifetime.h"
#include "platform/Win32.h"

namespace framecapture {

template <typename Interface>
class ComObject : public Interface {
 public:
  [[nodiscard]] HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) final {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid != kIidUnknown && riid != interfaceId_) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() final { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() final {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Created with one reference, owned by the creator. interfaceId must
  // outlive the object (the ids are constants).
  explicit ComObject(const IID& interfaceId) : interfaceId_(interfaceId) {}
  // Virtual here, after the interface's methods, so that Release deletes
  // the most derived object without disturbing the interface's table.
  virtual ~ComObject() = default;

 private:
  const IID& interfaceId_;
  std::atomic<ULONG> references_{1};
  ServerReference server_;
};

}  // namespace framecapture
