/*
 * Serves one video's thumbnail as a COM object. Initialize stores the stream, and GetThumbnail
 * wraps it in a ShellStreamSource, has the frame capture fit a frame to the asked side and turns
 * that into a bitmap. Both take the same mutex, and the stream reference is held until the last
 * Release destroys the object.
 */
#include "thumbnailhandler/VideoThumbnailProvider.h"

#include <memory>
#include <new>

#include "framecapture/ComIds.h"
#include "framecapture/StreamThumbnail.h"
#include "thumbnailhandler/ShellStreamSource.h"
#include "thumbnailhandler/ThumbnailBitmap.h"

namespace thumbnailhandler {

VideoThumbnailProvider::~VideoThumbnailProvider() {
  if (stream_ != nullptr) stream_->Release();
}

HRESULT STDMETHODCALLTYPE VideoThumbnailProvider::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // IUnknown is reached through one fixed base, since COM identity needs the same pointer for
  // every such query.
  if (riid == framecapture::kIidUnknown || riid == __uuidof(IInitializeWithStream))
    *object = static_cast<IInitializeWithStream*>(this);
  else if (riid == __uuidof(IThumbnailProvider)) *object = static_cast<IThumbnailProvider*>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE VideoThumbnailProvider::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE VideoThumbnailProvider::Release() {
  // Kept in a local because the member is gone after delete.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE VideoThumbnailProvider::Initialize(IStream* stream, DWORD /*mode*/) {
  if (stream == nullptr) return E_POINTER;
  std::lock_guard lock(streamMutex_);
  if (stream_ != nullptr) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  stream->AddRef();
  stream_ = stream;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE VideoThumbnailProvider::GetThumbnail(UINT cx, HBITMAP* bitmap,
                                                               WTS_ALPHATYPE* alpha) {
  if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
  *bitmap = nullptr;
  *alpha = WTSAT_UNKNOWN;
  // The upper bound also keeps the cast of cx to int lossless.
  if (cx == 0 || cx > kLargestSide) return E_INVALIDARG;
  // Held through the whole capture, so two calls cannot move the stream's position under each
  // other.
  std::lock_guard lock(streamMutex_);
  if (stream_ == nullptr) return E_UNEXPECTED;
  std::unique_ptr<framecapture::SourceStream> source(new (std::nothrow) ShellStreamSource(stream_));
  if (!source) return E_OUTOFMEMORY;
  framecapture::FittedFrame frame;
  const HRESULT captured = framecapture::CaptureFittedFrame(std::move(source), static_cast<int>(cx), &frame);
  if (FAILED(captured)) return captured;
  const HRESULT made = MakeThumbnailBitmap(frame, bitmap);
  if (FAILED(made)) return made;
  *alpha = WTSAT_RGB;
  return S_OK;
}

}  // namespace thumbnailhandler
