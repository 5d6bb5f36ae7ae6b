#include "tests/agent/agent_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "agent/ztqagent.h"
#include "common/os_version.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace ztq::test {

Oid Private(std::initializer_list<UINT> suffix) {
  Oid oid = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
  oid.insert(oid.end(), suffix);
  return oid;
}

Oid ToOid(const AsnObjectIdentifier& id) {
  if (id.ids == nullptr) return {};
  return Oid(id.ids, id.ids + id.idLength);
}

std::string OidText(const Oid& oid) {
  std::ostringstream out;
  for (size_t k = 0; k < oid.size(); ++k) out << (k ? "." : "") << oid[k];
  return out.str();
}

void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings) {
  GlobalFree(enterprise->ids);
  for (UINT k = 0; k < bindings->len; ++k) {
    RFC1157VarBind& binding = bindings->list[k];
    GlobalFree(binding.name.ids);
    if (binding.value.asnType == ASN_OCTETSTRING && binding.value.asnValue.string.dynamic) {
      GlobalFree(binding.value.asnValue.string.stream);
    }
  }
  GlobalFree(bindings->list);
}

std::optional<TrapRecord> TakeTrap() {
  AsnObjectIdentifier enterprise = {};
  AsnInteger32 generic = 0, specific = 0;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings = {};
  if (!SnmpExtensionTrap(&enterprise, &generic, &specific, &timeStamp, &bindings)) return std::nullopt;
  TrapRecord trap;
  trap.enterprise = ToOid(enterprise);
  trap.generic = generic;
  trap.specific = specific;
  trap.timeStamp = timeStamp;
  for (UINT k = 0; k < bindings.len; ++k) {
    const RFC1157VarBind& binding = bindings.list[k];
    BindingRecord record;
    record.name = ToOid(binding.name);
    record.type = binding.value.asnType;
    if (record.type == ASN_OCTETSTRING) {
      const AsnOctetString& s = binding.value.asnValue.string;
      record.dynamic = s.dynamic != 0;
      record.nullStream = s.stream == nullptr;
      if (s.stream != nullptr) record.octets.assign(reinterpret_cast<const char*>(s.stream), s.length);
      if (s.stream == nullptr && s.length != 0) record.octets = "<null stream with a length>";
    } else {
      record.number = binding.value.asnValue.number;
    }
    trap.bindings.push_back(record);
  }
  ReleaseTrap(&enterprise, &bindings);
  return trap;
}

std::vector<TrapRecord> DrainTraps() {
  std::vector<TrapRecord> traps;
  while (auto trap = TakeTrap()) traps.push_back(*trap);
  return traps;
}

pid_t StartChild(const std::function<int()>& body) {
  pid_t child = fork();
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
  if (!StartAgent()) {
    if (GetLastError() == ERROR_NOT_SUPPORTED) GTEST_SKIP() << "named kernel objects not in the platform layer yet";
    FAIL() << "SnmpExtensionInit failed, last error " << GetLastError();
  }
}

bool ServiceTest::StartAgent(DWORD timeZero) {
  HANDLE event = nullptr;
  if (!SnmpExtensionInit(timeZero, &event, &view)) return false;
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
