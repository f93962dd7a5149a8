// Owners of the GDI objects the thumbnailer makes. Each releases its object
// exactly once, in its destructor or on Reset; all are move-only.
#pragma once

#include <utility>

#include "platform/Win32.h"

// A handle closed by Traits::Close(handle); Traits::Handle is its type and a
// null handle means nothing is owned.
template <typename Traits>
class ScopedGdiObject {
 public:
  using Handle = typename Traits::Handle;

  explicit ScopedGdiObject(Handle handle = nullptr) : handle_(handle) {}
  ~ScopedGdiObject() { Reset(); }
  ScopedGdiObject(ScopedGdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ScopedGdiObject& operator=(ScopedGdiObject&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  Handle Get() const { return handle_; }
  void Reset(Handle handle = nullptr) {
    if (handle_ != nullptr) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_;
};

struct MemoryDcTraits {
  using Handle = HDC;
  static void Close(HDC dc) { DeleteDC(dc); }
};

struct DibSectionTraits {
  using Handle = HBITMAP;
  static void Close(HBITMAP bitmap) { DeleteObject(bitmap); }
};

// A DC from CreateCompatibleDC.
using ScopedMemoryDc = ScopedGdiObject<MemoryDcTraits>;
// A bitmap from CreateDIBSection; it must not be selected into a DC when the
// owner lets it go, or it stays alive.
using ScopedDibSection = ScopedGdiObject<DibSectionTraits>;

// A DC from GetDC, given back with ReleaseDC for the same window (none for
// the screen DC).
class ScopedWindowDc {
 public:
  explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~ScopedWindowDc() { Reset(); }
  ScopedWindowDc(ScopedWindowDc&& other) noexcept
      : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
  ScopedWindowDc& operator=(ScopedWindowDc&&) = delete;
  ScopedWindowDc(const ScopedWindowDc&) = delete;
  ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;

  HDC Get() const { return dc_; }
  void Reset() {
    if (dc_ != nullptr) ReleaseDC(window_, std::exchange(dc_, nullptr));
  }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a DC for the owner's lifetime and then selects back
// what was there before. Must not outlive the DC.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelection() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};
