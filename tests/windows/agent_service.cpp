#include "tests/windows/agent_service.h"

#include <algorithm>

#include "agent/ztqagent.h"

namespace ztq::test {

Oid Private(std::initializer_list<UINT> suffix) {
  Oid oid = {1, 3, 6, 1, 4, 1, ZTQ_ENTERPRISE};
  oid.insert(oid.end(), suffix);
  return oid;
}

Oid ToOid(const AsnObjectIdentifier& id) { return Oid(id.ids, id.ids + id.idLength); }

namespace {

// The octets of a value of a string-like type, or null.
const AsnOctetString* Octets(const AsnAny& value) {
  switch (value.asnType) {
    case ASN_OCTETSTRING:
      return &value.asnValue.string;
    case ASN_IPADDRESS:
      return &value.asnValue.address;
    default:
      return nullptr;
  }
}

void CopyValue(const AsnAny& value, BindingRecord* record) {
  record->type = value.asnType;
  if (value.asnType == ASN_INTEGER) record->number = value.asnValue.number;
  const AsnOctetString* octets = Octets(value);
  if (octets != nullptr && octets->stream != nullptr)
    record->octets.assign(reinterpret_cast<const char*>(octets->stream), octets->length);
}

// What the agent hands over comes from the global heap.
void Release(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings) {
  if (enterprise->ids != nullptr) GlobalFree(enterprise->ids);
  for (UINT i = 0; i < bindings->len; ++i) {
    RFC1157VarBind& binding = bindings->list[i];
    if (binding.name.ids != nullptr) GlobalFree(binding.name.ids);
    const AsnOctetString* octets = Octets(binding.value);
    if (octets != nullptr && octets->dynamic && octets->stream != nullptr) GlobalFree(octets->stream);
  }
  if (bindings->list != nullptr) GlobalFree(bindings->list);
}

}  // namespace

std::optional<TrapRecord> TakeTrap() {
  AsnObjectIdentifier enterprise = {};
  AsnInteger32 generic = 0;
  AsnInteger32 specific = 0;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings = {};
  if (!SnmpExtensionTrap(&enterprise, &generic, &specific, &timeStamp, &bindings)) return std::nullopt;
  TrapRecord trap;
  trap.enterprise = ToOid(enterprise);
  trap.generic = generic;
  trap.specific = specific;
  trap.timeStamp = timeStamp;
  for (UINT i = 0; i < bindings.len; ++i) {
    const RFC1157VarBind& binding = bindings.list[i];
    BindingRecord record;
    record.name = ToOid(binding.name);
    CopyValue(binding.value, &record);
    trap.bindings.push_back(record);
  }
  Release(&enterprise, &bindings);
  return trap;
}

std::vector<TrapRecord> DrainTraps() {
  std::vector<TrapRecord> traps;
  // The rings hold at most ten events; more means the agent never says FALSE.
  for (int i = 0; i < 20; ++i) {
    std::optional<TrapRecord> trap = TakeTrap();
    if (!trap) break;
    traps.push_back(*trap);
  }
  return traps;
}

QueryAnswer Query(BYTE requestType, const Oid& name) {
  RFC1157VarBindList list = {};
  list.list = static_cast<RFC1157VarBind*>(GlobalAlloc(GPTR, sizeof(RFC1157VarBind)));
  list.len = 1;
  RFC1157VarBind& binding = list.list[0];
  binding.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, name.size() * sizeof(UINT)));
  binding.name.idLength = static_cast<UINT>(name.size());
  std::copy(name.begin(), name.end(), binding.name.ids);
  AsnInteger32 errorStatus = -1;
  AsnInteger32 errorIndex = -1;
  QueryAnswer answer;
  if (SnmpExtensionQuery(requestType, &list, &errorStatus, &errorIndex)) answer.errorStatus = errorStatus;
  answer.binding.name = ToOid(binding.name);
  CopyValue(binding.value, &answer.binding);
  AsnObjectIdentifier none = {};
  Release(&none, &list);
  return answer;
}

std::string ProgramDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of("\\/") + 1);
}

int RunProgram(const std::string& program, const std::string& arguments) {
  std::string file = ProgramDirectory() + program;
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
  if (trapEvent != nullptr) CloseHandle(trapEvent);
}

bool AgentServiceTest::TrapEventSignalled(DWORD milliseconds) {
  return WaitForSingleObject(trapEvent, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace ztq::test
