// What the agent's tests share: the test process as the SNMP service (start-up
// in a fresh prefix) and child processes that raise events (traps and
// identifiers: tests/support/agent_call.h).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/agent_call.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

// Runs `body` in a forked child whose exit status is body's result.
pid_t StartChild(const std::function<int()>& body);
// The child's exit status, or 128 + signal when it was killed.
int WaitChild(pid_t child);
int RunInChild(const std::function<int()>& body);

// Sets a registry value under HKEY_LOCAL_MACHINE; false on failure.
bool SetMachineValue(const char* keyPath, const char* valueName, DWORD type, const void* data, DWORD size);

// The test process as the SNMP service: a fresh prefix, attach, start-up.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Start-up again (after changing settings); true on success.
  bool StartAgent(DWORD timeZero = 0);
  // Whether the trap event is signalled (consumes the signal).
  bool TrapEventSignalled();

  std::unique_ptr<TestPrefix> prefix;
  HANDLE trapEvent = nullptr;
  AsnObjectIdentifier view = {};
};

}  // namespace ztq::test
