// Requests through SnmpExtensionQuery, as the SNMP service makes them: a GET
// of a scalar, GETNEXT steps along one table column, and a GETNEXT walk of
// the whole private MIB of the sample machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "agent/ztqagent.h"
#include "bench/bench_support.h"

namespace ztq::bench {
namespace {

bool Below(const AsnObjectIdentifier& name, const Ids& root) {
  return name.idLength > root.size() && std::equal(root.begin(), root.end(), name.ids);
}

// One request of one binding; the binding keeps the agent's answer.
UINT Query(BYTE request, RFC1157VarBind* binding) {
  RFC1157VarBindList list = {binding, 1};
  AsnInteger32 status = 0, index = 0;
  SnmpExtensionQuery(request, &list, &status, &index);
  return static_cast<UINT>(status);
}

// Releases a string value the agent handed over, keeping the name.
void ReleaseValue(RFC1157VarBind* binding) {
  if (binding->value.asnType == ASN_OCTETSTRING && binding->value.asnValue.string.dynamic)
    GlobalFree(binding->value.asnValue.string.stream);
  binding->value = {};
}

void BM_GetScalar(benchmark::State& state, Ids name) {
  RFC1157VarBind binding = {};
  SetName(&binding, name);
  if (Query(SNMP_PDU_GET, &binding) != 0) {
    state.SkipWithError("the scalar does not answer on the sample machine");
    ReleaseBinding(&binding);
    return;
  }
  ReleaseValue(&binding);
  AllocationMeter meter;
  for (auto _ : state) {
    Query(SNMP_PDU_GET, &binding);
    benchmark::DoNotOptimize(binding.value.asnValue.number);
    ReleaseValue(&binding);
  }
  meter.Report(state);
  ReleaseBinding(&binding);
}
// Hood removal: one byte of hardware record 27, mapped.
BENCHMARK_CAPTURE(BM_GetScalar, hood_removal_E.2.2.3.12.0, Private({2, 2, 3, 12, 0}));
// A group's major revision: from the agent's own status block.
BENCHMARK_CAPTURE(BM_GetScalar, group1_major_E.1.1.1.0, Private({1, 1, 1, 0}));
// The operating-system product: a registry value.
BENCHMARK_CAPTURE(BM_GetScalar, os_product_E.11.2.2.1.0, Private({11, 2, 2, 1, 0}));
// The agent's module entry: its file version, from the registry ("Pathname")
// and the version resource of that file, read on every request.
BENCHMARK_CAPTURE(BM_GetScalar, module_version_E.1.2.1.4.2.1.3.0, Private({1, 2, 1, 4, 2, 1, 3, 0}));

// GETNEXT from the column's identifier through every instance; one
// iteration is one GETNEXT, restarting at the column when it is left.
void BM_GetNextColumn(benchmark::State& state, Ids column) {
  RFC1157VarBind binding = {};
  SetName(&binding, column);
  int64_t steps = 0;
  UINT status = 0;
  AllocationMeter meter;
  for (auto _ : state) {
    status = Query(SNMP_PDU_GETNEXT, &binding);
    if (status != 0 || !Below(binding.name, column)) {
      ReleaseValue(&binding);
      SetName(&binding, column);
      continue;
    }
    ++steps;
    ReleaseValue(&binding);
  }
  meter.Report(state);
  ReleaseBinding(&binding);
  if (steps == 0) {
    std::string why = "the column answers no instance on the sample machine (last status " + std::to_string(status) + ")";
    state.SkipWithError(why.c_str());
  }
  // Answers inside the column, out of all GETNEXTs (the rest left it).
  state.counters["in_column"] = benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}
// Processor speed: a numbered table (record 0).
BENCHMARK_CAPTURE(BM_GetNextColumn, processors_E.1.2.2.1.1.2, Private({1, 2, 2, 1, 1, 2}));
// Data tree 0, a table of index count 3.
BENCHMARK_CAPTURE(BM_GetNextColumn, tree0_E.1.2.5.3.1.4, Private({1, 2, 5, 3, 1, 4}));
// The physical-drive table of the SCSI group.
BENCHMARK_CAPTURE(BM_GetNextColumn, scsi_drives_E.5.2.4.1.1.3, Private({5, 2, 4, 1, 1, 3}));
// Status-record conditions (record cache).
BENCHMARK_CAPTURE(BM_GetNextColumn, status_conditions_E.2.2.8.2.1.12, Private({2, 2, 8, 2, 1, 12}));
// Fixed logical drives: drive list, volume and space queries per value.
BENCHMARK_CAPTURE(BM_GetNextColumn, logical_drives_E.11.2.4.1.1.3, Private({11, 2, 4, 1, 1, 3}));

// A manager's walk of the whole private MIB: GETNEXT from E until the
// answer leaves it. One iteration is the whole walk.
void BM_WalkWholeMib(benchmark::State& state) {
  const Ids root = Private({});
  RFC1157VarBind binding = {};
  int64_t varbinds = 0;
  AllocationMeter meter;
  for (auto _ : state) {
    SetName(&binding, root);
    while (Query(SNMP_PDU_GETNEXT, &binding) == 0 && Below(binding.name, root)) {
      ++varbinds;
      ReleaseValue(&binding);
    }
    ReleaseValue(&binding);
  }
  meter.Report(state);
  ReleaseBinding(&binding);
  double perWalk = static_cast<double>(varbinds) / static_cast<double>(state.iterations());
  state.counters["varbinds"] = perWalk;
  // Time per answered binding.
  state.counters["per_varbind"] =
      benchmark::Counter(static_cast<double>(varbinds), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkWholeMib)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ztq::bench
