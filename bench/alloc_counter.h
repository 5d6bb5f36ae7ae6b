// Counts heap allocations, so that a benchmark can report how many one
// operation makes: the agent's heap (GlobalAlloc, GlobalReAlloc, LocalAlloc,
// the blocks handed to the service) and every malloc of the process (which
// adds the platform layer's own bookkeeping, e.g. when it opens a named
// kernel object).
#pragma once

#include <cstdint>

namespace ztq::bench {

uint64_t HeapBlockCount();
uint64_t MallocCount();
// False when the build cannot count mallocs (under the address sanitizer,
// which owns malloc).
bool MallocsCounted();

}  // namespace ztq::bench
