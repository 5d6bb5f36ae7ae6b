// The monotonic clock, for wait deadlines and short-lived holds. Internal to
// the layer.
#pragma once

#include <cstdint>
#include <ctime>

namespace ztq::platform {

inline int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline int64_t MonotonicMilliseconds() { return MonotonicNanoseconds() / 1000000; }

}  // namespace ztq::platform
