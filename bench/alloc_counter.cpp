// The counters interpose the allocation functions: the agent's heap calls
// are forwarded to the platform layer's (the next definition in the lookup
// order), malloc, calloc and realloc to glibc's own entry points. Mallocs are
// not counted under the address sanitizer, which interposes them itself.
#include "bench/alloc_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

#include "platform/win32.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZTQ_BENCH_COUNT_MALLOCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZTQ_BENCH_COUNT_MALLOCS 0
#endif
#endif
#ifndef ZTQ_BENCH_COUNT_MALLOCS
#define ZTQ_BENCH_COUNT_MALLOCS 1
#endif

namespace {

std::atomic<uint64_t> heapBlocks{0};
std::atomic<uint64_t> mallocs{0};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  static auto next = Next<HGLOBAL (*)(UINT, SIZE_T)>("GlobalAlloc");
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return next(flags, bytes);
}

HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  static auto next = Next<HGLOBAL (*)(HGLOBAL, SIZE_T, UINT)>("GlobalReAlloc");
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return next(block, bytes, flags);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  static auto next = Next<HLOCAL (*)(UINT, SIZE_T)>("LocalAlloc");
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return next(flags, bytes);
}

#if ZTQ_BENCH_COUNT_MALLOCS
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
  mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
#endif

}  // extern "C"

namespace ztq::bench {

uint64_t HeapBlockCount() { return heapBlocks.load(std::memory_order_relaxed); }
uint64_t MallocCount() { return mallocs.load(std::memory_order_relaxed); }
bool MallocsCounted() { return ZTQ_BENCH_COUNT_MALLOCS != 0; }

}  // namespace ztq::bench
