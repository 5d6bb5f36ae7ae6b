// An event raised and turned into a trap in one process: SnmpExtensionNotify
// followed by the SnmpExtensionTrap that takes it, and the release of what
// the trap handed over, as the service does.
#include <benchmark/benchmark.h>

#include "agent/event_types.h"
#include "agent/ztqagent.h"
#include "bench/bench_support.h"

namespace ztq::bench {
namespace {

void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings) {
  GlobalFree(enterprise->ids);
  for (UINT k = 0; k < bindings->len; ++k) ReleaseBinding(&bindings->list[k]);
  GlobalFree(bindings->list);
}

// Takes every pending trap, so that each benchmark starts with empty rings.
void DrainTraps() {
  AsnObjectIdentifier enterprise = {};
  AsnInteger32 generic = 0, specific = 0;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings = {};
  while (SnmpExtensionTrap(&enterprise, &generic, &specific, &timeStamp, &bindings)) {
    ReleaseTrap(&enterprise, &bindings);
    enterprise = {};
    bindings = {};
  }
}

void BM_NotifyTrapRoundTrip(benchmark::State& state, int eventType, DWORD_PTR parameter) {
  DrainTraps();
  int64_t traps = 0;
  AllocationMeter meter;
  for (auto _ : state) {
    SnmpExtensionNotify(eventType, parameter);
    AsnObjectIdentifier enterprise = {};
    AsnInteger32 generic = 0, specific = 0;
    AsnTimeticks timeStamp = 0;
    RFC1157VarBindList bindings = {};
    if (SnmpExtensionTrap(&enterprise, &generic, &specific, &timeStamp, &bindings)) {
      ++traps;
      ReleaseTrap(&enterprise, &bindings);
    }
  }
  meter.Report(state);
  if (traps != state.iterations()) state.SkipWithError("an event did not come back as a trap");
}

const char kText[] = "Backup finished with 3 warnings";
// Event 1: bindings from the event's parameter.
BENCHMARK_CAPTURE(BM_NotifyTrapRoundTrip, event1, 1, DWORD_PTR{7});
// Event 12: a text through the text ring.
BENCHMARK_CAPTURE(BM_NotifyTrapRoundTrip, text_event12, kEventTypeText, reinterpret_cast<DWORD_PTR>(kText));

}  // namespace
}  // namespace ztq::bench
