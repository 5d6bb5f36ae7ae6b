// The host's values in net-snmp's form.
#pragma once

#include <optional>
#include <vector>

#include "host/agents/agent_types.h"
#include "host/snmp/netsnmp.h"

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

// The same without a copy between: the value goes from where it is read
// (the agent's records) straight into the variable. False for the
// exceptions, for types that cannot be sent and when net-snmp refuses it.
bool SetVariableValue(netsnmp_variable_list* variable, const ValueView& value);
// Sets a variable's name; false when it is longer than net-snmp takes.
bool SetVariableName(netsnmp_variable_list* variable, NameView name);

// Empties a variable to be filled again: no name, a NULL value, both in the
// variable's own buffers, not in any list. Whatever it held allocated must
// have been freed.
void ResetVariable(netsnmp_variable_list* variable);
// Sets an emptied variable's name and value exactly as SetVariableName and
// SetVariableValue set them, and fails where they fail. A value that fits
// the variable's own buffer is written there directly, without the
// setters' frees, checks and calls, as an answer's bindings are filled one
// after another.
bool SetFreshVariable(netsnmp_variable_list* variable, NameView name, const ValueView& value);

// A name of net-snmp's in the agent's form, in a buffer of its own (no
// allocation); empty when a sub-identifier does not fit in 32 bits or the
// name is longer than MAX_OID_LEN.
class AgentName {
 public:
  AgentName(const oid* name, size_t length);
  bool valid() const { return valid_; }
  NameView view() const { return {ids_, length_}; }

 private:
  std::uint32_t ids_[MAX_OID_LEN];
  size_t length_ = 0;
  bool valid_ = false;
};

}  // namespace ztq::host
