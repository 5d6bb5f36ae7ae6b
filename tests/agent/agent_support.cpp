/*
 * Lets one test process play the SNMP service while forked children play the programs that raise
 * events. StartChild and WaitChild are the two halves of RunInChild, for tests that act while the
 * child is alive. SetUp makes the fresh prefix before it attaches and starts the agent, and
 * TearDown drains the traps before it drops the event and the prefix.
 */
#include "tests/agent/agent_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include "agent/ztqagent.h"
#include "common/os_version.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace ztq::test {

pid_t StartChild(const std::function<int()>& body) {
  pid_t child = fork();
  // _exit skips the exit handlers and stream buffers inherited from the test process.
  if (child == 0) _exit(body());
  return child;
}

int WaitChild(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int RunInChild(const std::function<int()>& body) { return WaitChild(StartChild(body)); }

bool SetMachineValue(const char* keyPath, const char* valueName, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  LSTATUS result = RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

void ServiceTest::SetUp() {
  prefix = std::make_unique<TestPrefix>();
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  if (!StartAgent()) FAIL() << "SnmpExtensionInit failed, last error " << GetLastError();
}

bool ServiceTest::StartAgent(DWORD timeZero) {
  HANDLE event = nullptr;
  if (!SnmpExtensionInit(timeZero, &event, &view)) return false;
  // The earlier event is closed once a new start has succeeded; a failed start keeps it.
  if (trapEvent != nullptr) CloseHandle(trapEvent);
  trapEvent = event;
  return true;
}

bool ServiceTest::TrapEventSignalled() { return WaitForSingleObject(trapEvent, 0) == WAIT_OBJECT_0; }

void ServiceTest::TearDown() {
  DrainTraps();
  if (trapEvent != nullptr) CloseHandle(trapEvent);
  trapEvent = nullptr;
  prefix.reset();
}

}  // namespace ztq::test
