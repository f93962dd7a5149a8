/*
 * Holds one frame's bytes, taken over by move, and lets a client read them in place through a COM
 * media sample.
 */
#include "framecapture/MediaSample.h"

#include <utility>

namespace framecapture {

MediaSample::MediaSample(std::vector<uint8_t> bytes) : ComObject(kIidMediaSample), bytes_(std::move(bytes)) {}

// The buffer stays the sample's own, so the pointer must not outlive the sample.
HRESULT STDMETHODCALLTYPE MediaSample::GetPointer(BYTE** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = bytes_.data();
  return S_OK;
}

LONG STDMETHODCALLTYPE MediaSample::GetSize() { return static_cast<LONG>(bytes_.size()); }

LONG STDMETHODCALLTYPE MediaSample::GetActualDataLength() { return static_cast<LONG>(bytes_.size()); }

}  // namespace framecapture
