// The test process as the Windows SNMP service of ztqagent.dll: start-up,
// traps copied out of the agent's memory, and other programs run beside it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ztq::test {

using Oid = std::vector<UINT>;

// 1.3.6.1.4.1.E followed by `suffix`.
Oid Private(std::initializer_list<UINT> suffix);
Oid ToOid(const AsnObjectIdentifier& id);

struct BindingRecord {
  Oid name;
  BYTE type = 0;
  INT number = 0;
  std::string octets;
};

struct TrapRecord {
  Oid enterprise;
  INT generic = 0;
  INT specific = 0;
  DWORD timeStamp = 0;
  std::vector<BindingRecord> bindings;
};

// One SnmpExtensionTrap call, copied and released as the service would;
// nothing when it answered FALSE.
std::optional<TrapRecord> TakeTrap();
// Every trap until SnmpExtensionTrap answers FALSE.
std::vector<TrapRecord> DrainTraps();

// One binding asked with SnmpExtensionQuery (160 GET, 161 GETNEXT): the
// error status, and the binding as the agent left it.
struct QueryAnswer {
  INT errorStatus = -1;
  BindingRecord binding;
};
QueryAnswer Query(BYTE requestType, const Oid& name);

// The directory of the test program, where the build puts every DLL and
// program, with a trailing backslash.
std::string ProgramDirectory();
// Runs a program of that directory with `arguments` and waits for it: its
// exit code, or -1 when it could not be started or did not end in time.
int RunProgram(const std::string& program, const std::string& arguments);
// ztq-notify with `arguments`.
int RunNotify(const std::string& arguments);

// The test process as the SNMP service: start-up in SetUp; the trap event is
// closed again in TearDown, so that the named event goes with it.
class AgentServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Waits at most `milliseconds` for the trap event (consuming the signal).
  bool TrapEventSignalled(DWORD milliseconds);

  HANDLE trapEvent = nullptr;
  AsnObjectIdentifier view = {};
};

}  // namespace ztq::test
