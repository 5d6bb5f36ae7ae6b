#include "tests/mib/mib_test_support.h"

#include <algorithm>
#include <sstream>

#include "mib/encode.h"

namespace ztq::test {

std::vector<HandlerCall> handlerCalls;

Ids ParseIds(const std::string& text) {
  Ids ids;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, '.')) ids.push_back(static_cast<UINT>(std::stoul(part)));
  return ids;
}

std::string FormatIds(const UINT* ids, UINT length) {
  std::string text;
  for (UINT i = 0; i < length; ++i) text += (i ? "." : "") + std::to_string(ids[i]);
  return text;
}

std::string FormatIds(const Ids& ids) { return FormatIds(ids.data(), static_cast<UINT>(ids.size())); }

std::string BelowEnterprise(const AsnObjectIdentifier& name) {
  if (name.idLength < kEnterprisePrefixLength || !std::equal(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength, name.ids)) {
    return "(outside)";
  }
  return FormatIds(name.ids + kEnterprisePrefixLength, name.idLength - kEnterprisePrefixLength);
}

std::string EntryOid(const MibVariable& variable) { return FormatIds(variable.oid.ids, variable.oid.idLength); }

int FindEntry(const std::string& oidBelowE) {
  for (UINT i = 0; i < mibVariableCount; ++i) {
    if (EntryOid(mibVariables[i]) == oidBelowE) return static_cast<int>(i);
  }
  return -1;
}

static Ids WithPrefix(const Ids& below) {
  Ids full(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  full.insert(full.end(), below.begin(), below.end());
  return full;
}

Binding Binding::FromFull(const Ids& full) {
  Binding made;
  made.binding_.name.idLength = static_cast<UINT>(full.size());
  made.binding_.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, (full.size() + 1) * sizeof(UINT)));
  std::copy(full.begin(), full.end(), made.binding_.name.ids);
  return made;
}

Binding::Binding(const Ids& below) : Binding(FromFull(WithPrefix(below))) {}

Binding::Binding(Binding&& other) noexcept : binding_(other.binding_) { other.binding_ = {}; }

Binding::~Binding() {
  GlobalFree(binding_.name.ids);
  if ((binding_.value.asnType == ASN_OCTETSTRING || binding_.value.asnType == ASN_IPADDRESS) && binding_.value.asnValue.string.dynamic) {
    GlobalFree(binding_.value.asnValue.string.stream);
  }
}

Ids Binding::FullName() const { return Ids(binding_.name.ids, binding_.name.ids + binding_.name.idLength); }

static Ids InstanceOf(const MibVariable& variable) {
  Ids full = WithPrefix(Ids(variable.oid.ids, variable.oid.ids + variable.oid.idLength));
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

Ids ExpectedNext(const std::vector<Ids>& instances, const Ids& full) {
  for (const Ids& instance : instances) {
    if (std::lexicographical_compare(full.begin(), full.end(), instance.begin(), instance.end())) return instance;
  }
  return {};
}

}  // namespace ztq::test
