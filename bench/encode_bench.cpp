// EncodeValue alone: a raw value in the value buffer turned into a binding's
// value, for a one-byte INTEGER, a 4-byte INTEGER and a text.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.h"
#include "mib/encode.h"

namespace ztq::bench {
namespace {

MibVariable* FindVariable(const Ids& below) {
  for (UINT k = 0; k < mibVariableCount; ++k) {
    const AsnObjectIdentifier& oid = mibVariables[k].oid;
    if (oid.idLength == below.size() && std::equal(below.begin(), below.end(), oid.ids)) return &mibVariables[k];
  }
  return nullptr;
}

void BM_EncodeValue(benchmark::State& state, Ids below, const char* raw, size_t rawLength) {
  MibVariable* variable = FindVariable(below);
  if (variable == nullptr) {
    state.SkipWithError("no such entry in the table");
    return;
  }
  BYTE valueBuffer[kValueBufferSize] = {};
  std::memcpy(valueBuffer, raw, rawLength);
  RFC1157VarBind binding = {};
  AllocationMeter meter;
  for (auto _ : state) {
    EncodeValue(valueBuffer, variable, &binding);
    benchmark::DoNotOptimize(binding.value);
    if (binding.value.asnType == ASN_OCTETSTRING && binding.value.asnValue.string.dynamic)
      GlobalFree(binding.value.asnValue.string.stream);
    binding.value = {};
  }
  meter.Report(state);
}
// Hood removal: a one-byte INTEGER.
BENCHMARK_CAPTURE(BM_EncodeValue, integer1_E.2.2.3.12.0, Ids{2, 2, 3, 12, 0}, "\x01", 1);
// Processor speed: a 4-byte INTEGER.
BENCHMARK_CAPTURE(BM_EncodeValue, integer4_E.1.2.2.1.1.2, Ids{1, 2, 2, 1, 1, 2}, "\x20\x0b\x00\x00", 4);
// Processor description: a zero-terminated text (a copy on the global heap).
BENCHMARK_CAPTURE(BM_EncodeValue, text_E.1.2.2.1.1.3, Ids{1, 2, 2, 1, 1, 3}, "Zentiq Model 7 CPU @ 2.8 GHz", 29);

}  // namespace
}  // namespace ztq::bench
