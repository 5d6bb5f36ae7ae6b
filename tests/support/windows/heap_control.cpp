// The heap part of the platform layer's test control (platform/test_control.h)
// for the Windows build: the test program's own import slots of the heap
// calls are pointed at counting wrappers when it starts. The agent's code is
// linked into the test program, so its GlobalAlloc and the rest go through
// these slots; the system's DLLs keep their own and are not affected.
#include <atomic>

#include "platform/test_control.h"
#include "platform/win32.h"

// The import slots the linker made for the program's calls into kernel32.
extern "C" {
extern HGLOBAL(WINAPI* ztqImportGlobalAlloc)(UINT, SIZE_T) __asm__("__imp__GlobalAlloc@8");
extern HGLOBAL(WINAPI* ztqImportGlobalReAlloc)(HGLOBAL, SIZE_T, UINT) __asm__("__imp__GlobalReAlloc@12");
extern HGLOBAL(WINAPI* ztqImportGlobalFree)(HGLOBAL) __asm__("__imp__GlobalFree@4");
extern HLOCAL(WINAPI* ztqImportLocalAlloc)(UINT, SIZE_T) __asm__("__imp__LocalAlloc@8");
extern HLOCAL(WINAPI* ztqImportLocalFree)(HLOCAL) __asm__("__imp__LocalFree@4");
}

namespace {

std::atomic<int> succeedingBeforeFailures{0};
std::atomic<int> failingAllocations{0};
std::atomic<long> liveBlocks{0};

decltype(ztqImportGlobalAlloc) realGlobalAlloc;
decltype(ztqImportGlobalReAlloc) realGlobalReAlloc;
decltype(ztqImportGlobalFree) realGlobalFree;
decltype(ztqImportLocalAlloc) realLocalAlloc;
decltype(ztqImportLocalFree) realLocalFree;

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

template <typename Function>
void Redirect(Function* slot, Function* real, Function counted) {
  *real = *slot;
  DWORD previous = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
  *slot = counted;
  VirtualProtect(slot, sizeof *slot, previous, &previous);
}

// Installed before main, so that every block the tests see is counted.
const bool installed = [] {
  Redirect(&ztqImportGlobalAlloc, &realGlobalAlloc, &CountedGlobalAlloc);
  Redirect(&ztqImportGlobalReAlloc, &realGlobalReAlloc, &CountedGlobalReAlloc);
  Redirect(&ztqImportGlobalFree, &realGlobalFree, &CountedGlobalFree);
  Redirect(&ztqImportLocalAlloc, &realLocalAlloc, &CountedLocalAlloc);
  Redirect(&ztqImportLocalFree, &realLocalFree, &CountedLocalFree);
  return true;
}();

}  // namespace

extern "C" void ZtqTestFailAllocations(int skip, int count) {
  failingAllocations = 0;
  succeedingBeforeFailures = skip;
  failingAllocations = count;
}

extern "C" long ZtqTestLiveAllocations(void) { return liveBlocks.load(); }
