// Scripted in-process server for tests; see TestServer.h.
#include "tests/modules/TestServer.h"

#include <atomic>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A borrowed pointer: no reference is taken here, so the test must keep the object alive until it
// sets another or null.
std::atomic<IUnknown*> scriptedObject{nullptr};
std::atomic<int> factoryCount{0};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because references_ is gone once the factory has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* scripted = scriptedObject.load();
    if (scripted == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
    // Each creation hands out the same scripted object, and its QueryInterface takes the reference
    // that the caller must release.
    return scripted->QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  // Starts at 1 for the pointer DllGetClassObject returns without an AddRef; the caller's last
  // Release deletes the factory.
  std::atomic<ULONG> references_{1};
};

}  // namespace

TEST_EXPORT void TestServerSetObject(IUnknown* object) { scriptedObject.store(object); }

TEST_EXPORT int TestServerFactoryCount() { return factoryCount.load(); }

TEST_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IClassFactory && riid != IID_IUnknown) return E_NOINTERFACE;
  // Counted only once the arguments are accepted, so refused requests leave the number alone.
  ++factoryCount;
  *object = static_cast<IClassFactory*>(new Factory());
  return S_OK;
}
