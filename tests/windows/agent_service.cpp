#include "tests/windows/agent_service.h"

#include "agent/ztqagent.h"

namespace ztq::test {

std::string ProgramDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length);
  // Keeps the trailing separator; with none found, npos + 1 wraps to 0 and the result is empty.
  return directory.substr(0, directory.find_last_of("\\/") + 1);
}

int RunProgram(const std::string& program, const std::string& arguments) {
  return RunProgramFile(ProgramDirectory() + program, arguments);
}

int RunProgramFile(const std::string& file, const std::string& arguments) {
  std::string commandLine = "\"" + file + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int RunNotify(const std::string& arguments) { return RunProgram("ztq-notify.exe", arguments); }

void AgentServiceTest::SetUp() {
  ASSERT_TRUE(SnmpExtensionInit(GetTickCount(), &trapEvent, &view));
  ASSERT_NE(trapEvent, nullptr);
  // Whatever an earlier start-up in this process left behind.
  DrainTraps();
  WaitForSingleObject(trapEvent, 0);
}

void AgentServiceTest::TearDown() {
  DrainTraps();
  // Null when start-up failed, as TearDown runs even then.
  if (trapEvent != nullptr) CloseHandle(trapEvent);
}

bool AgentServiceTest::TrapEventSignalled(DWORD milliseconds) {
  return WaitForSingleObject(trapEvent, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace ztq::test
