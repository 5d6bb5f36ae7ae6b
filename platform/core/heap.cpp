// Global and local heap. Every block is fixed (the handle is the address) and
// carries a small header with its size, so that GlobalReAlloc can zero-fill
// what it adds and GlobalSize can answer.
//
// Small blocks come and go by the dozen in every request (answer names,
// texts, key buffers). Freed blocks of up to kLargestKept bytes are kept, up
// to kKeptPerClass of each size class, and handed out again, which costs a
// fraction of a malloc and free; every block of a class has the class's full
// size. Under the address sanitizer every block goes straight to malloc and
// free, so that a use after free is still caught.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/test_control.h"
#include "platform/core/test_state.h"
#include "platform/core/win32_api.h"

namespace {

constexpr uint64_t kMagic = 0x5a54514845415031ull;  // "ZTQHEAP1"

struct alignas(16) BlockHeader {
  uint64_t magic;
  uint64_t size;
};

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

bool IsOurs(void* block) { return block != nullptr && HeaderOf(block)->magic == kMagic; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepFreedBlocks = false;
#else
constexpr bool kKeepFreedBlocks = true;
#endif
constexpr SIZE_T kClassBytes = 16;
constexpr SIZE_T kLargestKept = 256;
constexpr int kClasses = static_cast<int>(kLargestKept / kClassBytes);
constexpr int kKeptPerClass = 64;

// The kept blocks, each class a list linked through the blocks' first bytes.
// Never destroyed: blocks are freed during the process's exit too.
struct KeptBlocks {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  BlockHeader* first[kClasses] = {};
  int count[kClasses] = {};
  long live = 0;  // blocks handed out and not yet freed
};
void Lock(KeptBlocks& kept) {
  while (kept.busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}
void Unlock(KeptBlocks& kept) { kept.busy.clear(std::memory_order_release); }

KeptBlocks& Kept();
// Held across fork, so that a child never starts with the lock taken by a
// thread it does not have.
void LockForFork() { Lock(Kept()); }
void UnlockAfterFork() { Unlock(Kept()); }

KeptBlocks& Kept() {
  static auto* kept = [] {
    auto* made = new KeptBlocks();
    pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
    return made;
  }();
  return *kept;
}

class KeptLock {
 public:
  explicit KeptLock(KeptBlocks& kept) : kept_(kept) { Lock(kept_); }
  ~KeptLock() { Unlock(kept_); }

 private:
  KeptBlocks& kept_;
};

// Size class of a small block; blocks of class c have (c + 1) * kClassBytes
// bytes after the header.
int ClassOf(SIZE_T bytes) { return bytes == 0 ? 0 : static_cast<int>((bytes - 1) / kClassBytes); }

BlockHeader*& NextOf(BlockHeader* header) { return *reinterpret_cast<BlockHeader**>(header + 1); }

// Counts a block as handed out, and takes a kept one of the size's class if
// there is one (else null: the caller makes it, or uncounts it).
BlockHeader* TakeKept(SIZE_T bytes) {
  KeptBlocks& kept = Kept();
  KeptLock lock(kept);
  ++kept.live;
  if (!kKeepFreedBlocks || bytes > kLargestKept) return nullptr;
  int c = ClassOf(bytes);
  BlockHeader* header = kept.first[c];
  if (header == nullptr) return nullptr;
  kept.first[c] = NextOf(header);
  --kept.count[c];
  return header;
}

void Uncount() {
  KeptBlocks& kept = Kept();
  KeptLock lock(kept);
  --kept.live;
}

// Counts the block as freed; false when it must go back to the C library.
bool Keep(BlockHeader* header) {
  KeptBlocks& kept = Kept();
  KeptLock lock(kept);
  --kept.live;
  if (!kKeepFreedBlocks || header->size > kLargestKept) return false;
  int c = ClassOf(header->size);
  if (kept.count[c] >= kKeptPerClass) return false;
  NextOf(header) = kept.first[c];
  kept.first[c] = header;
  ++kept.count[c];
  return true;
}

void* Allocate(UINT flags, SIZE_T bytes) {
  if (ztq::platform::AllocationForcedToFail() || bytes > (SIZE_T(1) << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BlockHeader* header = TakeKept(bytes);
  if (header == nullptr) {
    // A small block gets its class's full size, so that it can be kept.
    SIZE_T room = kKeepFreedBlocks && bytes <= kLargestKept ? (ClassOf(bytes) + 1) * kClassBytes : bytes;
    header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + room));
  }
  if (header == nullptr) {
    Uncount();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  header->magic = kMagic;
  header->size = bytes;
  if ((flags & GMEM_ZEROINIT) != 0) std::memset(header + 1, 0, bytes);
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
  // A block shrunk by GlobalReAlloc is kept in the class of its new size,
  // which it more than fills.
  if (!Keep(header)) std::free(header);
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

long ZtqTestLiveAllocations(void) {
  KeptBlocks& kept = Kept();
  KeptLock lock(kept);
  return kept.live;
}

}  // extern "C"
