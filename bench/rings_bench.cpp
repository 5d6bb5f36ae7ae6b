// The four operations on the shared rings. Each takes and releases the ring
// mutex by name; none may allocate. One iteration fills or drains a whole
// ring (10 events, 4 texts) with the timer running, and does the opposite
// with the timer paused, so that every timed call meets a ring with room or
// with an entry. Time and allocations are reported per operation.
#include <benchmark/benchmark.h>

#include "agent/events.h"
#include "bench/bench_support.h"

namespace ztq::bench {
namespace {

const BYTE kText[] = "Fan 2 stopped: chassis temperature rising";
constexpr DWORD kTextLength = sizeof(kText) - 1;

void DrainEvents() {
  INT type = 0;
  DWORD parameter = 0;
  while (DequeueEvent(&type, &parameter)) {
  }
}

void DrainTexts() {
  BYTE buffer[kTextSlotSize];
  while (DequeueText(buffer, sizeof buffer) != 0) {
  }
}

void ReportPerOperation(benchmark::State& state, int perIteration) {
  state.SetItemsProcessed(state.iterations() * perIteration);
  state.counters["per_op"] = benchmark::Counter(static_cast<double>(state.iterations() * perIteration),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EnqueueEvent(benchmark::State& state) {
  DrainEvents();
  AllocationMeter meter;
  for (auto _ : state) {
    for (DWORD k = 0; k < kEventRingCapacity; ++k) benchmark::DoNotOptimize(EnqueueEvent(1, k));
    state.PauseTiming();
    meter.Pause();
    DrainEvents();
    meter.Resume();
    state.ResumeTiming();
  }
  meter.Report(state, kEventRingCapacity);
  ReportPerOperation(state, kEventRingCapacity);
}
BENCHMARK(BM_EnqueueEvent);

void BM_DequeueEvent(benchmark::State& state) {
  DrainEvents();
  AllocationMeter meter;
  INT type = 0;
  DWORD parameter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    meter.Pause();
    for (DWORD k = 0; k < kEventRingCapacity; ++k) EnqueueEvent(1, k);
    meter.Resume();
    state.ResumeTiming();
    for (DWORD k = 0; k < kEventRingCapacity; ++k) benchmark::DoNotOptimize(DequeueEvent(&type, &parameter));
  }
  meter.Report(state, kEventRingCapacity);
  ReportPerOperation(state, kEventRingCapacity);
}
BENCHMARK(BM_DequeueEvent);

void BM_EnqueueText(benchmark::State& state) {
  DrainTexts();
  AllocationMeter meter;
  for (auto _ : state) {
    for (DWORD k = 0; k < kTextRingCapacity; ++k) benchmark::DoNotOptimize(EnqueueText(kText, kTextLength));
    state.PauseTiming();
    meter.Pause();
    DrainTexts();
    meter.Resume();
    state.ResumeTiming();
  }
  meter.Report(state, kTextRingCapacity);
  ReportPerOperation(state, kTextRingCapacity);
}
BENCHMARK(BM_EnqueueText);

void BM_DequeueText(benchmark::State& state) {
  DrainTexts();
  AllocationMeter meter;
  BYTE buffer[kTextSlotSize];
  for (auto _ : state) {
    state.PauseTiming();
    meter.Pause();
    for (DWORD k = 0; k < kTextRingCapacity; ++k) EnqueueText(kText, kTextLength);
    meter.Resume();
    state.ResumeTiming();
    for (DWORD k = 0; k < kTextRingCapacity; ++k) benchmark::DoNotOptimize(DequeueText(buffer, sizeof buffer));
  }
  meter.Report(state, kTextRingCapacity);
  ReportPerOperation(state, kTextRingCapacity);
}
BENCHMARK(BM_DequeueText);

}  // namespace
}  // namespace ztq::bench
