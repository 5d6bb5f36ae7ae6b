/*
 * Sets a process up as a running agent on a throwaway prefix, then gives benchmarks the means to
 * build and release request bindings and to count allocations. StartMachine must come before any
 * query, and EndMachine deletes the directory whose path StartMachine left in prefixPath. Bindings
 * own global-heap blocks, so SetName and ReleaseBinding free what they replace. AllocationMeter
 * keeps no counters of its own: it takes differences of the process-wide totals.
 */
#include "bench/bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/ztqagent.h"
#include "bench/alloc_counter.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace ztq::bench {

namespace {
std::string prefixPath;
}

Ids Private(std::initializer_list<UINT> below) {
  Ids ids = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
  ids.insert(ids.end(), below);
  return ids;
}

bool StartMachine() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ztq-bench-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a temporary prefix\n");
    return false;
  }
  // Recorded before the steps that can still fail, so that EndMachine can remove the directory
  // after a failed start.
  prefixPath = pattern;
  setenv("ZTQ_PREFIX", prefixPath.c_str(), 1);
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(ZTQ_BENCH_SOURCE_DIR) / "examples" / "desktop.json",
                             std::filesystem::path(prefixPath) / "hardware.json", error);
  if (error) {
    std::fprintf(stderr, "cannot copy the sample profile: %s\n", error.message().c_str());
    return false;
  }
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  HANDLE trapEvent = nullptr;
  AsnObjectIdentifier view = {};
  if (!SnmpExtensionInit(GetTickCount(), &trapEvent, &view)) {
    std::fprintf(stderr, "SnmpExtensionInit failed, last error %lu\n", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // The service keeps the event and the view for its lifetime; so do we.
  return true;
}

void EndMachine() {
  // Empty when no directory was ever made.
  if (prefixPath.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(prefixPath, ignored);
}

// The binding must be zeroed or own a global-heap name, since the old array is freed. The new
// array counts as a heap block in a running meter.
void SetName(RFC1157VarBind* binding, const Ids& name) {
  if (binding->name.ids != nullptr) GlobalFree(binding->name.ids);
  auto* ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
  std::copy(name.begin(), name.end(), ids);
  binding->name.ids = ids;
  binding->name.idLength = static_cast<UINT>(name.size());
}

void ReleaseBinding(RFC1157VarBind* binding) {
  if (binding->name.ids != nullptr) GlobalFree(binding->name.ids);
  binding->name = {};
  if (binding->value.asnType == ASN_OCTETSTRING && binding->value.asnValue.string.dynamic &&
      binding->value.asnValue.string.stream != nullptr) {
    GlobalFree(binding->value.asnValue.string.stream);
  }
  // Clearing both halves keeps a second call from freeing the same blocks again.
  binding->value = {};
}

AllocationMeter::AllocationMeter() : heapBlocks_(HeapBlockCount()), mallocs_(MallocCount()) {}

void AllocationMeter::Pause() {
  pausedHeapBlocks_ = HeapBlockCount();
  pausedMallocs_ = MallocCount();
}

// Moves the baseline up by what the pause allocated: started at 100, paused at 130, resumed at
// 150, it becomes 120, so a final 160 reports 40.
void AllocationMeter::Resume() {
  heapBlocks_ += HeapBlockCount() - pausedHeapBlocks_;
  mallocs_ += MallocCount() - pausedMallocs_;
}

void AllocationMeter::Report(benchmark::State& state, int64_t operationsPerIteration) const {
  double operations = static_cast<double>(state.iterations() * operationsPerIteration);
  if (operations <= 0) return;
  state.counters["heap_blocks"] = static_cast<double>(HeapBlockCount() - heapBlocks_) / operations;
  if (MallocsCounted()) state.counters["mallocs"] = static_cast<double>(MallocCount() - mallocs_) / operations;
}

}  // namespace ztq::bench
