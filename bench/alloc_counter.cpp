// The counter replaces malloc, calloc and realloc with glibc's own entry
// points plus one relaxed increment. Not under the address sanitizer, which
// interposes these itself.
#include "bench/alloc_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZTQ_BENCH_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZTQ_BENCH_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ZTQ_BENCH_COUNT_ALLOCATIONS
#define ZTQ_BENCH_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<uint64_t> allocations{0};
}

#if ZTQ_BENCH_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
}
#endif

namespace ztq::bench {

uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }
bool AllocationsCounted() { return ZTQ_BENCH_COUNT_ALLOCATIONS != 0; }

}  // namespace ztq::bench
