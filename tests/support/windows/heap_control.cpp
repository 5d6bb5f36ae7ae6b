// The heap part of the platform layer's test control (platform/core/test_control.h)
// for the Windows build, over the test program's import slots of the heap
// calls: allocations can be made to fail, and live blocks are counted.
#include <atomic>

#include "platform/core/test_control.h"
#include "platform/win32.h"
#include "tests/support/windows/import_slot.h"

ZTQ_IMPORT_SLOT(importGlobalAlloc, HGLOBAL, GlobalAlloc, 8, UINT, SIZE_T);
ZTQ_IMPORT_SLOT(importGlobalReAlloc, HGLOBAL, GlobalReAlloc, 12, HGLOBAL, SIZE_T, UINT);
ZTQ_IMPORT_SLOT(importGlobalFree, HGLOBAL, GlobalFree, 4, HGLOBAL);
ZTQ_IMPORT_SLOT(importLocalAlloc, HLOCAL, LocalAlloc, 8, UINT, SIZE_T);
ZTQ_IMPORT_SLOT(importLocalFree, HLOCAL, LocalFree, 4, HLOCAL);

namespace {

std::atomic<int> succeedingBeforeFailures{0};
std::atomic<int> failingAllocations{0};
std::atomic<long> liveBlocks{0};

decltype(importGlobalAlloc) realGlobalAlloc;
decltype(importGlobalReAlloc) realGlobalReAlloc;
decltype(importGlobalFree) realGlobalFree;
decltype(importLocalAlloc) realLocalAlloc;
decltype(importLocalFree) realLocalFree;

// True when this allocation is to fail (and then the thread's last error says so).
bool AllocationFails() {
  int skip = succeedingBeforeFailures.load();
  while (skip > 0)
    if (succeedingBeforeFailures.compare_exchange_weak(skip, skip - 1)) return false;
  int fail = failingAllocations.load();
  while (fail > 0) {
    if (failingAllocations.compare_exchange_weak(fail, fail - 1)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return true;
    }
  }
  return false;
}

HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (AllocationFails()) return nullptr;
  HGLOBAL block = realGlobalAlloc(flags, bytes);
  if (block != nullptr) ++liveBlocks;
  return block;
}

HGLOBAL WINAPI CountedGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  if (AllocationFails()) return nullptr;
  return realGlobalReAlloc(block, bytes, flags);
}

HGLOBAL WINAPI CountedGlobalFree(HGLOBAL block) {
  HGLOBAL left = realGlobalFree(block);
  if (block != nullptr && left == nullptr) --liveBlocks;
  return left;
}

HLOCAL WINAPI CountedLocalAlloc(UINT flags, SIZE_T bytes) {
  if (AllocationFails()) return nullptr;
  HLOCAL block = realLocalAlloc(flags, bytes);
  if (block != nullptr) ++liveBlocks;
  return block;
}

HLOCAL WINAPI CountedLocalFree(HLOCAL block) {
  HLOCAL left = realLocalFree(block);
  if (block != nullptr && left == nullptr) --liveBlocks;
  return left;
}

// Before main, so that every block the tests see is counted.
const bool installed = [] {
  using ztq::test::RedirectImport;
  RedirectImport(&importGlobalAlloc, &realGlobalAlloc, &CountedGlobalAlloc);
  RedirectImport(&importGlobalReAlloc, &realGlobalReAlloc, &CountedGlobalReAlloc);
  RedirectImport(&importGlobalFree, &realGlobalFree, &CountedGlobalFree);
  RedirectImport(&importLocalAlloc, &realLocalAlloc, &CountedLocalAlloc);
  RedirectImport(&importLocalFree, &realLocalFree, &CountedLocalFree);
  return true;
}();

}  // namespace

extern "C" void ZtqTestFailAllocations(int skip, int count) {
  failingAllocations = 0;
  succeedingBeforeFailures = skip;
  failingAllocations = count;
}

extern "C" long ZtqTestLiveAllocations(void) { return liveBlocks.load(); }
