// What the in-process benchmarks share: the benchmark process as the SNMP
// service of a machine described by examples/desktop.json (a fresh prefix,
// attach, start-up), bindings whose names live on the global heap as the
// service's do, and allocation counters for a timed loop.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ztq::bench {

using Ids = std::vector<UINT>;

// 1.3.6.1.4.1.E followed by `below`.
Ids Private(std::initializer_list<UINT> below);

// Makes the process the SNMP service of the sample machine; false (with a
// message on standard error) when start-up fails. Call once, before the
// benchmarks run; EndMachine removes the prefix again.
bool StartMachine();
void EndMachine();

// Sets the binding's name to `name` (on the global heap), releasing what it held.
void SetName(RFC1157VarBind* binding, const Ids& name);
// Releases what the agent handed over in the binding, as the service does:
// the name and a dynamic string value. The binding is left empty.
void ReleaseBinding(RFC1157VarBind* binding);

// Counts allocations across a timed loop and reports them per iteration:
// "heap_blocks", the agent's heap (GlobalAlloc, GlobalReAlloc, LocalAlloc),
// and "mallocs", every malloc of the process (when the build can count them).
// Pause/Resume leave out what happens between them (the untimed half of an
// iteration); Report divides by iterations x operationsPerIteration.
class AllocationMeter {
 public:
  AllocationMeter();
  void Pause();
  void Resume();
  void Report(benchmark::State& state, int64_t operationsPerIteration = 1) const;

 private:
  uint64_t heapBlocks_;
  uint64_t mallocs_;
  uint64_t pausedHeapBlocks_ = 0;
  uint64_t pausedMallocs_ = 0;
};

}  // namespace ztq::bench
