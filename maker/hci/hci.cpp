// The hardware-interface stand-in: the read call answers from the machine of
// the hardware profile.
#include <atomic>

#include "maker/profile.h"
#include "maker/test_control.h"
#include "maker/ztqhci.h"

namespace {
std::atomic<long> readCount{0};
}

extern "C" int ZTQReadRecord(DWORD, int recordId, int offset, int length, const void* key, void* output) {
  readCount.fetch_add(1, std::memory_order_relaxed);
  return ztq::maker::CurrentMachine().Read(recordId, offset, length, key, output);
}

#ifdef ZTQ_TEST_HOOKS
extern "C" long ZtqTestHciReadCount(void) { return readCount.load(std::memory_order_relaxed); }
#endif
