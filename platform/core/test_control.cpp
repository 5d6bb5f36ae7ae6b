#include "platform/core/test_control.h"

#include "platform/core/test_state.h"

namespace ztq::platform {

TestState& Test() {
  static TestState state;
  return state;
}

constinit std::atomic<int> allocationsToSkip{0};
constinit std::atomic<int> allocationsToFail{0};

bool CountForcedAllocation() {
  if (allocationsToSkip.load() > 0) {
    allocationsToSkip.fetch_sub(1);
    return false;
  }
  return allocationsToFail.fetch_sub(1) > 0;
}

}  // namespace ztq::platform

using ztq::platform::Test;

extern "C" void ZtqTestFailAllocations(int skip, int count) {
  ztq::platform::allocationsToSkip = skip < 0 ? 0 : skip;
  ztq::platform::allocationsToFail = count < 0 ? 0 : count;
}

extern "C" void ZtqTestFailVersionQuery(BOOL fail) { Test().failVersionQuery = fail != 0; }

extern "C" void ZtqTestSetPlatformFamily(DWORD platformId) { Test().platformFamily = platformId; }

extern "C" void ZtqTestSetTickCount64(BOOL fixed, ULONGLONG ticks) {
  Test().tickValue = ticks;
  Test().tickFixed = fixed != 0;
}

extern "C" void ZtqTestSetTickCount(BOOL fixed, DWORD ticks) {
  Test().tickValue = ticks;
  Test().tickFixed = fixed != 0;
}

extern "C" void ZtqTestSetComputerName(const char* name) {
  std::lock_guard<std::mutex> guard(Test().nameLock);
  Test().nameSet = name != nullptr;
  Test().computerName = name != nullptr ? name : "";
}

extern "C" void ZtqTestSetMousePresent(int present) { Test().mousePresent = present; }

extern "C" void ZtqTestHideModule(const char* name, BOOL hidden) {
  if (name == nullptr) return;
  std::string canonical = ztq::platform::CanonicalModuleName(name);
  std::lock_guard<std::mutex> guard(Test().controlLock);
  if (hidden)
    Test().hiddenModules.insert(canonical);
  else
    Test().hiddenModules.erase(canonical);
}

extern "C" void ZtqTestHideProcedure(const char* module, const char* procedure, BOOL hidden) {
  if (module == nullptr || procedure == nullptr) return;
  auto key = std::make_pair(ztq::platform::CanonicalModuleName(module), std::string(procedure));
  std::lock_guard<std::mutex> guard(Test().controlLock);
  if (hidden)
    Test().hiddenProcedures.insert(key);
  else
    Test().hiddenProcedures.erase(key);
}

extern "C" void ZtqTestSetUuidCreateResult(BOOL forced, LONG status) {
  Test().uuidCreateStatus = status;
  Test().uuidCreateForced = forced != 0;
}

extern "C" void ZtqTestSetSyslogSocket(const char* path) {
  std::lock_guard<std::mutex> guard(Test().controlLock);
  Test().syslogSocket = path != nullptr ? path : "";
}

extern "C" void ZtqTestSetSystemPrefix(const char* path) {
  std::lock_guard<std::mutex> guard(Test().controlLock);
  Test().systemPrefix = path != nullptr ? path : "";
}
