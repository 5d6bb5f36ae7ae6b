// What the agent's tests share: the test process as the SNMP service (start-up
// in a fresh prefix), traps copied out of the agent's memory, identifiers, and
// child processes that raise events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/test_prefix.h"

namespace ztq::test {

using Oid = std::vector<UINT>;

// 1.3.6.1.4.1.E followed by `suffix`.
Oid Private(std::initializer_list<UINT> suffix);
Oid ToOid(const AsnObjectIdentifier& id);
std::string OidText(const Oid& oid);

struct BindingRecord {
  Oid name;
  BYTE type = 0;
  INT number = 0;
  std::string octets;
  bool dynamic = false;
  bool nullStream = false;
};

struct TrapRecord {
  Oid enterprise;
  INT generic = 0;
  INT specific = 0;
  DWORD timeStamp = 0;
  std::vector<BindingRecord> bindings;
};

// One SnmpExtensionTrap call, its result copied and the agent's memory
// released as the service would; nothing when it answered FALSE.
std::optional<TrapRecord> TakeTrap();
// Every trap until SnmpExtensionTrap answers FALSE.
std::vector<TrapRecord> DrainTraps();
// Releases what SnmpExtensionTrap handed over.
void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings);

// Runs `body` in a forked child whose exit status is body's result.
pid_t StartChild(const std::function<int()>& body);
// The child's exit status, or 128 + signal when it was killed.
int WaitChild(pid_t child);
int RunInChild(const std::function<int()>& body);

// Sets a registry value under HKEY_LOCAL_MACHINE; false on failure.
bool SetMachineValue(const char* keyPath, const char* valueName, DWORD type, const void* data, DWORD size);

// The test process as the SNMP service: a fresh prefix, attach, start-up.
// Skips the test while the platform layer reports ERROR_NOT_SUPPORTED.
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
