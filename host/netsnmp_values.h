// The host's values in net-snmp's form.
#pragma once

#include <optional>
#include <vector>

#include "host/agent_types.h"
#include "host/netsnmp.h"

namespace ztq::host {

// A value as net-snmp's variable setters take it: a type and the bytes of a
// long, an unsigned long, a counter64, an oid array or a string.
struct NetSnmpValue {
  u_char type = ASN_NULL;
  std::vector<u_char> bytes;
};

// The value in net-snmp's form; nothing for the exceptions and for types
// that cannot be sent.
std::optional<NetSnmpValue> ToNetSnmpValue(const Value& value);

std::vector<oid> ToNetSnmpOid(const SubIds& ids);
// Nothing when a sub-identifier does not fit in 32 bits.
std::optional<SubIds> FromNetSnmpOid(const oid* name, size_t length);

// Sets a variable's value; false when net-snmp refuses it.
bool SetVariableValue(netsnmp_variable_list* variable, const NetSnmpValue& value);

}  // namespace ztq::host
