/*
 * Keeps DCs and bitmaps in two maps keyed by handle value. Both Add methods draw from one counter,
 * the Find methods turn a handle back into its entry, and the Remove methods erase it. Nothing
 * here takes the mutex itself.
 */
#include "platform/posix/GdiObjectTable.h"

namespace platform {
namespace {

constexpr uintptr_t kStockBitmapValue = 0x2000;
// The first object made gets 0x2004 and the next 0x2008, so the stock value 0x2000 never keys an
// entry.
constexpr uintptr_t kFirstValue = kStockBitmapValue + 4;
constexpr uintptr_t kValueStep = 4;

}  // namespace

GdiObjectTable::GdiObjectTable() : nextValue_(kFirstValue) {}

// Never destroyed: objects may still be released from static destructors.
GdiObjectTable& GdiObjectTable::Instance() {
  static GdiObjectTable* table = new GdiObjectTable;
  return *table;
}

HGDIOBJ GdiObjectTable::StockBitmap() { return reinterpret_cast<HGDIOBJ>(kStockBitmapValue); }

HDC GdiObjectTable::AddDc(DeviceContext dc) {
  const uintptr_t value = nextValue_;
  dcs_.emplace(value, std::move(dc));
  nextValue_ += kValueStep;  // only once the entry is in: a failed insert uses up no number
  return reinterpret_cast<HDC>(value);
}

HGDIOBJ GdiObjectTable::AddBitmap(Bitmap bitmap) {
  const uintptr_t value = nextValue_;
  bitmaps_.emplace(value, std::move(bitmap));
  nextValue_ += kValueStep;
  return reinterpret_cast<HGDIOBJ>(value);
}

DeviceContext* GdiObjectTable::FindDc(HDC dc) {
  const auto found = dcs_.find(reinterpret_cast<uintptr_t>(dc));
  // Rehashing an unordered_map leaves its elements in place, so this pointer survives later AddDc
  // calls and dies with its entry.
  return found == dcs_.end() ? nullptr : &found->second;
}

Bitmap* GdiObjectTable::FindBitmap(HGDIOBJ object) {
  const auto found = bitmaps_.find(reinterpret_cast<uintptr_t>(object));
  return found == bitmaps_.end() ? nullptr : &found->second;
}

std::optional<DeviceContext> GdiObjectTable::RemoveDc(HDC dc) {
  const auto found = dcs_.find(reinterpret_cast<uintptr_t>(dc));
  if (found == dcs_.end()) return std::nullopt;
  // Moved out before the erase destroys it; ReleaseDC draws the blits from it after unlocking.
  std::optional<DeviceContext> removed(std::move(found->second));
  dcs_.erase(found);
  return removed;
}

void GdiObjectTable::RemoveBitmap(HGDIOBJ object) { bitmaps_.erase(reinterpret_cast<uintptr_t>(object)); }

}  // namespace platform
