// Counts the process's heap allocations (malloc, calloc, realloc, and so
// operator new and GlobalAlloc/LocalAlloc, which sit on them), so that a
// benchmark can report how many one operation makes.
#pragma once

#include <cstdint>

namespace ztq::bench {

// Allocations made by the process so far; false from AllocationsCounted()
// when the build cannot count them (under the address sanitizer, which owns
// malloc).
uint64_t AllocationCount();
bool AllocationsCounted();

}  // namespace ztq::bench
