// IUnknown for the component's objects, each of which implements one or
// more interfaces: a thread-safe reference count that deletes the object at
// zero, and QueryInterface for IUnknown and each interface's id.
#pragma once

#include <atomic>
#include <cstddef>
#include <tuple>

#include "framecapture/ComIds.h"
#include "framecapture/ServerLifetime.h"
#include "platform/Win32.h"

namespace framecapture {

// Each interface keeps its own table, in its own order: a second interface
// is a second base, never more places at the end of the first one's table,
// which a client built against the first alone would not know of.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  [[nodiscard]] HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) final {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown is the first interface's, so that every query for it gives
    // the same pointer (COM's test of an object's identity).
    if (riid == kIidUnknown) *object = static_cast<FirstInterface*>(this);
    size_t index = 0;
    ((*object == nullptr && riid == *interfaceIds_[index] ? (void)(*object = static_cast<Interfaces*>(this))
                                                          : (void)0,
      ++index),
     ...);
    if (*object == nullptr) return E_NOINTERFACE;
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
  // Created with one reference, owned by the creator. One id per interface,
  // in the order of Interfaces; the ids must outlive the object (they are
  // constants).
  template <typename... Ids>
  explicit ComObject(const Ids&... interfaceIds) : interfaceIds_{&interfaceIds...} {
    static_assert(sizeof...(Ids) == sizeof...(Interfaces), "one id per interface");
  }
  // Virtual here, after the interfaces' methods, so that Release deletes
  // the most derived object without disturbing the interfaces' tables.
  virtual ~ComObject() = default;

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  const IID* interfaceIds_[sizeof...(Interfaces)];
  std::atomic<ULONG> references_{1};
  ServerReference server_;
};

}  // namespace framecapture
