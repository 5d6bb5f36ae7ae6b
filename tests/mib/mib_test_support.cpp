#include "tests/mib/mib_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "mib/encode.h"

namespace ztq::test {

std::vector<HandlerCall> handlerCalls;

std::string EntryOid(const MibVariable& variable) { return FormatIds(variable.oid.ids, variable.oid.idLength); }

int FindEntry(const std::string& oidBelowE) {
  for (UINT i = 0; i < mibVariableCount; ++i) {
    if (EntryOid(mibVariables[i]) == oidBelowE) return static_cast<int>(i);
  }
  return -1;
}

// Entry 1.2.2.1.1.1 with one index gives 1.2.2.1.1.1.0 under the enterprise prefix; a scalar gets
// no extra zero.
static Ids InstanceOf(const MibVariable& variable) {
  Ids full = Private(ToIds(variable.oid));
  full.insert(full.end(), static_cast<size_t>(variable.indexCount), 0u);
  return full;
}

UINT StandInHandler(BYTE*, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  handlerCalls.push_back({EntryOid(*variable), requestType, BelowEnterprise(binding->name)});
  binding->value.asnType = ASN_INTEGER;
  binding->value.asnValue.number = 0;
  Ids instance = InstanceOf(*variable);
  Ids name(binding->name.ids, binding->name.ids + binding->name.idLength);
  if (requestType == kRequestGet) return name == instance ? 0 : SNMP_ERRORSTATUS_NOSUCHNAME;
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  // A name equal to the instance is already past it, so it moves on too.
  if (!std::lexicographical_compare(name.begin(), name.end(), instance.begin(), instance.end())) return MIB_TRY_NEXT;
  BYTE key[kIndexKeyPositions] = {0, 0, 0, 0, 0, 0};
  return SetAnswerIdKey(binding, variable, key) ? 0 : SNMP_ERRORSTATUS_GENERR;
}

void InstallStandInHandlers() {
  for (UINT i = 0; i < mibVariableCount; ++i) mibVariables[i].handler = StandInHandler;
}

std::vector<Ids> StandInInstances() {
  std::vector<Ids> instances;
  for (UINT i = 0; i < mibVariableCount; ++i) instances.push_back(InstanceOf(mibVariables[i]));
  return instances;
}

// The first greater instance is the nearest one only because the list is ascending.
Ids ExpectedNext(const std::vector<Ids>& instances, const Ids& full) {
  for (const Ids& instance : instances) {
    if (std::lexicographical_compare(full.begin(), full.end(), instance.begin(), instance.end())) return instance;
  }
  return {};
}

unsigned TestSeed(const char* variable, unsigned fallback) {
  const char* text = std::getenv(variable);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::stoul(text)) : fallback;
}

}  // namespace ztq::test
