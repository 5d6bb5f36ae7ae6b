// The values the test control of the layer sets, read by the layer's own
// functions. Internal to the layer.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/core/win32_types.h"

namespace ztq::platform {

// Heap allocations the test control lets pass, then makes fail. Outside the
// state below, so that every allocation's look at them is one load.
extern constinit std::atomic<int> allocationsToSkip;
extern constinit std::atomic<int> allocationsToFail;

struct TestState {
  std::atomic<bool> failVersionQuery{false};
  std::atomic<DWORD> platformFamily{0};
  std::atomic<bool> tickFixed{false};
  std::atomic<ULONGLONG> tickValue{0};  // GetTickCount64; GetTickCount its low half
  std::atomic<int> mousePresent{-1};
  std::mutex nameLock;
  bool nameSet = false;
  std::string computerName;
  // Guards the fields below.
  std::mutex controlLock;
  std::string syslogSocket;                                     // empty: /dev/log
  std::string systemPrefix;                                     // empty: kSystemPrefix
  std::set<std::string> hiddenModules;                          // canonical module names
  std::set<std::pair<std::string, std::string>> hiddenProcedures;  // (canonical module, procedure)
  std::atomic<bool> uuidCreateForced{false};
  std::atomic<LONG> uuidCreateStatus{0};
};

TestState& Test();

// True when the test control says this heap allocation is to fail; while
// no failure is armed, one load and no call.
bool CountForcedAllocation();  // the armed case: counts the allocation off
inline bool AllocationForcedToFail() {
  return allocationsToFail.load(std::memory_order_relaxed) > 0 && CountForcedAllocation();
}

// The module name as the loader compares it: lower case, with ".dll" added
// when the last path component has no extension.
std::string CanonicalModuleName(const char* name);

}  // namespace ztq::platform
