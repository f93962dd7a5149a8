#include "MediaSample.h"

#include <utility>

#include "ComIds.h"

namespace framecapture {

MediaSample::MediaSample(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

HRESULT STDMETHODCALLTYPE MediaSample::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (riid != kIidUnknown && riid != kIidMediaSample) return E_NOINTERFACE;
  *object = static_cast<IMediaSample*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE MediaSample::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE MediaSample::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE MediaSample::GetPointer(BYTE** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = bytes_.data();
  return S_OK;
}

LONG STDMETHODCALLTYPE MediaSample::GetSize() { return static_cast<LONG>(bytes_.size()); }

LONG STDMETHODCALLTYPE MediaSample::GetActualDataLength() {
  return static_cast<LONG>(bytes_.size());
}

}  // namespace framecapture
