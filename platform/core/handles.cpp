#include "platform/core/handles.h"

#include <mutex>
#include <vector>

#include "platform/core/win32_api.h"

namespace ztq::platform {
namespace {

// A HANDLE value is (generation << 20 | slot + 1) << 2: a multiple of four,
// as Windows hands them out, never zero and far from all ones.
constexpr uintptr_t kSlotBits = 20;
constexpr uintptr_t kMaxSlots = (uintptr_t(1) << kSlotBits) - 1;
constexpr uintptr_t kGenerationMask = 0xFFFFF;

struct Slot {
  std::shared_ptr<HandleObject> object;
  uintptr_t generation = 1;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  std::vector<size_t> free;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be closed during exit
  return *table;
}

HANDLE Encode(size_t slot, uintptr_t generation) {
  return reinterpret_cast<HANDLE>(((generation << kSlotBits) | (slot + 1)) << 2);
}

bool Decode(HANDLE handle, size_t* slot, uintptr_t* generation) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || (value & 3) != 0 || handle == INVALID_HANDLE_VALUE) return false;
  value >>= 2;
  uintptr_t index = value & kMaxSlots;
  if (index == 0) return false;
  *slot = index - 1;
  *generation = value >> kSlotBits;
  return true;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<HandleObject> object) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot;
  if (!table.free.empty()) {
    slot = table.free.back();
    table.free.pop_back();
  } else {
    if (table.slots.size() >= kMaxSlots) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    slot = table.slots.size();
    table.slots.emplace_back();
  }
  table.slots[slot].object = std::move(object);
  return Encode(slot, table.slots[slot].generation);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle) {
  size_t slot;
  uintptr_t generation;
  if (!Decode(handle, &slot, &generation)) return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (slot >= table.slots.size() || table.slots[slot].generation != generation) return nullptr;
  return table.slots[slot].object;
}

std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle) {
  size_t slot;
  uintptr_t generation;
  if (!Decode(handle, &slot, &generation)) return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (slot >= table.slots.size() || table.slots[slot].generation != generation || !table.slots[slot].object)
    return nullptr;
  std::shared_ptr<HandleObject> object = std::move(table.slots[slot].object);
  table.slots[slot].object.reset();
  table.slots[slot].generation = (table.slots[slot].generation + 1) & kGenerationMask;
  if (table.slots[slot].generation == 0) table.slots[slot].generation = 1;
  table.free.push_back(slot);
  return object;
}

}  // namespace ztq::platform
