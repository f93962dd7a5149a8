/*
 * Maps handle values to entries under a single lock, which each method takes for its whole run.
 * Add issues the number, Find copies the entry out, and Remove copies it out and erases it.
 * Callers get copies, never pointers into the map.
 */
#include "platform/posix/HandleTable.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace platform {
namespace {

constexpr uintptr_t kFirstHandleValue = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct Table {
  std::mutex lock;
  uintptr_t nextValue = kFirstHandleValue;
  std::unordered_map<uintptr_t, HandleEntry> entries;
};

// Never destroyed: handles may still be closed from static destructors.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

HANDLE HandleTable::Add(const HandleEntry& entry) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const uintptr_t value = table.nextValue;
  try {
    table.entries.emplace(value, entry);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Skipped when the insert throws, so a failed Add uses up no number; successful ones return
  // 0x1000, 0x1004 and so on.
  table.nextValue += kHandleStep;
  return reinterpret_cast<HANDLE>(value);
}

bool HandleTable::Find(HANDLE handle, HandleKind kind, HandleEntry* entry) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.entries.end() || found->second.kind != kind) return false;
  *entry = found->second;
  return true;
}

bool HandleTable::Remove(HANDLE handle, HandleKind kind, HandleEntry* entry) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
  // A live handle of the other kind fails like an unknown one, leaving *entry and the table
  // unchanged.
  if (found == table.entries.end() || found->second.kind != kind) return false;
  *entry = found->second;
  // Still under the lock of the look-up, so when two threads remove one handle, just one gets the
  // descriptor.
  table.entries.erase(found);
  return true;
}

}  // namespace platform
