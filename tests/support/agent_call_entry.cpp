// The entry points' calls (link the agent).
#include <gtest/gtest.h>

#include "agent/ztqagent.h"
#include "tests/support/agent_call.h"

namespace ztq::test {

Answer Query(BYTE requestType, const Ids& full) {
  Binding binding = Binding::FromFull(full);
  RFC1157VarBindList list = {};
  list.list = static_cast<RFC1157VarBind*>(GlobalAlloc(GPTR, sizeof(RFC1157VarBind)));
  list.len = 1;
  list.list[0] = *binding.get();
  AsnInteger32 errorStatus = -1;
  AsnInteger32 errorIndex = -1;
  BOOL answered = SnmpExtensionQuery(requestType, &list, &errorStatus, &errorIndex);
  // The binding takes back what the agent left in the list, to read and free it.
  *binding.get() = list.list[0];
  GlobalFree(list.list);
  return binding.Read(answered ? static_cast<UINT>(errorStatus) : kQueryRefused);
}

void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings) {
  GlobalFree(enterprise->ids);
  *enterprise = {};
  for (UINT k = 0; k < bindings->len; ++k) ReleaseBinding(&bindings->list[k]);
  GlobalFree(bindings->list);
  *bindings = {};
}

std::optional<TrapRecord> TakeTrap() {
  AsnObjectIdentifier enterprise = {};
  AsnInteger32 generic = 0, specific = 0;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings = {};
  if (!SnmpExtensionTrap(&enterprise, &generic, &specific, &timeStamp, &bindings)) return std::nullopt;
  TrapRecord trap;
  trap.enterprise = ToIds(enterprise);
  trap.generic = generic;
  trap.specific = specific;
  trap.timeStamp = timeStamp;
  for (UINT k = 0; k < bindings.len; ++k) trap.bindings.push_back(ReadBinding(bindings.list[k]));
  ReleaseTrap(&enterprise, &bindings);
  return trap;
}

std::vector<TrapRecord> DrainTraps() {
  // Far more than every test raises, even with producers running meanwhile:
  // reaching it means the agent never says FALSE.
  constexpr int kMostTraps = 100000;
  std::vector<TrapRecord> traps;
  for (int i = 0; i < kMostTraps; ++i) {
    std::optional<TrapRecord> trap = TakeTrap();
    if (!trap) return traps;
    traps.push_back(*trap);
  }
  ADD_FAILURE() << "SnmpExtensionTrap still answered TRUE after " << kMostTraps << " traps";
  return traps;
}

}  // namespace ztq::test
