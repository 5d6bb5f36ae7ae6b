// The values the test control of the layer sets, read by the layer's own
// functions. Internal to the layer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/win32_types.h"

namespace ztq::platform {

struct TestState {
  std::atomic<int> allocationsToSkip{0};
  std::atomic<int> allocationsToFail{0};
  std::atomic<bool> failVersionQuery{false};
  std::atomic<DWORD> platformFamily{0};
  std::atomic<bool> tickFixed{false};
  std::atomic<DWORD> tickValue{0};
  std::atomic<int> mousePresent{-1};
  std::mutex nameLock;
  bool nameSet = false;
  std::string computerName;
};

TestState& Test();

// True when the test control says this heap allocation is to fail.
bool AllocationForcedToFail();

}  // namespace ztq::platform
