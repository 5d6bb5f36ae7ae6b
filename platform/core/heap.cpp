// Global and local heap. Every block is fixed (the handle is the address) and
// carries a small header with its size, so that GlobalReAlloc can zero-fill
// what it adds and GlobalSize can answer.
//
// Blocks come from the C library's malloc and go back to its free: its
// per-thread caches serve the small blocks of every request well from any
// number of threads, and a use after free stays the C library's to catch
// (and the address sanitizer's). The live count, which tests read, is one
// atomic counter.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/core/test_control.h"
#include "platform/core/test_state.h"
#include "platform/core/win32_api.h"

namespace {

constexpr uint64_t kMagic = 0x5a54514845415031ull;  // "ZTQHEAP1"

struct alignas(16) BlockHeader {
  uint64_t magic;
  uint64_t size;
};

// Blocks handed out and not yet freed.
std::atomic<long> liveBlocks{0};

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

bool IsOurs(void* block) { return block != nullptr && HeaderOf(block)->magic == kMagic; }

void* Allocate(UINT flags, SIZE_T bytes) {
  if (ztq::platform::AllocationForcedToFail() || bytes > (SIZE_T(1) << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
  if (header == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  header->magic = kMagic;
  header->size = bytes;
  if ((flags & GMEM_ZEROINIT) != 0) std::memset(header + 1, 0, bytes);
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return header + 1;
}

void* Release(void* block) {
  if (block == nullptr) return nullptr;
  if (!IsOurs(block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  BlockHeader* header = HeaderOf(block);
  header->magic = 0;
  std::free(header);
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Allocate(flags, bytes); }

HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  if (!IsOurs(block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  BlockHeader* header = HeaderOf(block);
  SIZE_T old = header->size;
  if (bytes <= old) {  // shrinking never moves the block
    header->size = bytes;
    return block;
  }
  if ((flags & GMEM_MOVEABLE) == 0) {  // a fixed block cannot move to grow
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* grown = Allocate(0, bytes);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, old);
  if ((flags & GMEM_ZEROINIT) != 0) std::memset(static_cast<char*>(grown) + old, 0, bytes - old);
  Release(block);
  return grown;
}

HGLOBAL GlobalFree(HGLOBAL block) { return Release(block); }

SIZE_T GlobalSize(HGLOBAL block) {
  if (!IsOurs(block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return HeaderOf(block)->size;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Allocate(flags, bytes); }

HLOCAL LocalFree(HLOCAL block) { return Release(block); }

long ZtqTestLiveAllocations(void) { return liveBlocks.load(std::memory_order_relaxed); }

}  // extern "C"
