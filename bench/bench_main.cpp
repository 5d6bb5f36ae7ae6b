// The in-process benchmarks: one process, started as the SNMP service of the
// sample machine before any benchmark runs.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!ztq::bench::StartMachine()) {
    ztq::bench::EndMachine();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ztq::bench::EndMachine();
  return 0;
}
