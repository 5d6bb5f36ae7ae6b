// The agent's heap from one thread and from many: a request's small blocks
// (names, texts, key buffers) taken and given back, as GlobalAlloc and
// GlobalFree serve them in the service and in every producer of events.
#include <benchmark/benchmark.h>

#include "platform/win32.h"

namespace ztq::bench {
namespace {

void BM_HeapSmallBlocks(benchmark::State& state) {
  void* blocks[16] = {};
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) blocks[i] = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(16 + 12 * i));
    benchmark::DoNotOptimize(blocks);
    for (int i = 15; i >= 0; --i) GlobalFree(blocks[i]);
  }
  // 16 blocks taken and freed per iteration.
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_HeapSmallBlocks)->Threads(1)->Threads(4)->Threads(32)->UseRealTime();

}  // namespace
}  // namespace ztq::bench
