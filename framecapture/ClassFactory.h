// The class factory of an in-process server that hands out one class:
// DllGetClassObject gives it, CreateInstance makes a new Object (created with
// one reference, its constructor throwing only std::bad_alloc).
#pragma once

#include <new>

#include "framecapture/ComIds.h"
#include "framecapture/ComObject.h"
#include "framecapture/ServerLifetime.h"
#include "platform/Win32.h"

namespace framecapture {

template <typename Object>
class ClassFactory final : public ComObject<IClassFactory> {
 public:
  ClassFactory() : ComObject(kIidClassFactory) {}

  // What DllGetClassObject answers: a new factory's riid, or E_OUTOFMEMORY.
  static HRESULT Get(REFIID riid, void** object) {
    auto* factory = new (std::nothrow) ClassFactory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(riid, object);
    factory->Release();
    return result;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Object* created = nullptr;
    try {
      created = new Object();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    const HRESULT result = created->QueryInterface(riid, object);
    created->Release();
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

}  // namespace framecapture
