// The test process as the Windows SNMP service of ztqagent.dll: start-up and
// other programs run beside it (queries and traps: tests/support/agent_call.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/agent_call.h"

namespace ztq::test {

// The directory of the test program, where the build puts every DLL and
// program, with a trailing backslash.
std::string ProgramDirectory();
// Runs a program of that directory with `arguments` and waits for it: its
// exit code, or -1 when it could not be started or did not end in time.
int RunProgram(const std::string& program, const std::string& arguments);
// The same for the program file at the full path `file`.
int RunProgramFile(const std::string& file, const std::string& arguments);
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
