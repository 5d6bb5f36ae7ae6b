#include "host/snmp/netsnmp_values.h"

#include <cstring>

namespace ztq::host {

namespace {

// Calls `use` with the value as net-snmp's setters take it (type, bytes,
// length), from storage of its own; false when it cannot be sent.
template <typename Use>
bool WithNetSnmpValue(const ValueView& value, Use use) {
  switch (value.kind) {
    case ValueKind::Integer: {
      long number = static_cast<long>(value.number);
      return use(ASN_INTEGER, &number, sizeof number);
    }
    case ValueKind::OctetString:
      return use(ASN_OCTET_STR, value.bytes, value.length);
    case ValueKind::Null:
      return use(ASN_NULL, nullptr, 0);
    case ValueKind::ObjectId: {
      // An identifier has at least two sub-identifiers on the wire; an empty
      // one goes out as 0.0.
      oid ids[MAX_OID_LEN] = {0, 0};
      size_t count = value.ids.length == 0 ? 2 : value.ids.length;
      if (count > MAX_OID_LEN) return false;
      for (size_t i = 0; i < value.ids.length; ++i) ids[i] = value.ids.ids[i];
      return use(ASN_OBJECT_ID, ids, count * sizeof(oid));
    }
    case ValueKind::IpAddress:
      if (value.length != 4) return false;
      return use(ASN_IPADDRESS, value.bytes, value.length);
    case ValueKind::Counter32:
    case ValueKind::Gauge32:
    case ValueKind::TimeTicks: {
      u_long number = static_cast<u_long>(static_cast<std::uint32_t>(value.number));
      u_char type = value.kind == ValueKind::Counter32 ? ASN_COUNTER
                    : value.kind == ValueKind::Gauge32 ? ASN_GAUGE
                                                       : ASN_TIMETICKS;
      return use(type, &number, sizeof number);
    }
    case ValueKind::Opaque:
      return use(ASN_OPAQUE, value.bytes, value.length);
    case ValueKind::Counter64: {
      struct counter64 c64;
      c64.high = static_cast<u_long>(value.counter64 >> 32);
      c64.low = static_cast<u_long>(value.counter64 & 0xFFFFFFFFu);
      return use(ASN_COUNTER64, &c64, sizeof c64);
    }
    default:
      return false;
  }
}

}  // namespace

std::optional<NetSnmpValue> ToNetSnmpValue(const Value& value) {
  NetSnmpValue out;
  bool sendable = WithNetSnmpValue(ViewOf(value), [&](u_char type, const void* bytes, size_t length) {
    out.type = type;
    const auto* first = static_cast<const u_char*>(bytes);
    out.bytes.assign(first, first + (bytes != nullptr ? length : 0));
    return true;
  });
  if (!sendable) return std::nullopt;
  return out;
}

bool SetVariableValue(netsnmp_variable_list* variable, const ValueView& value) {
  return WithNetSnmpValue(value, [&](u_char type, const void* bytes, size_t length) {
    return snmp_set_var_typed_value(variable, type, length == 0 ? nullptr : bytes, length) == 0;
  });
}

bool SetVariableName(netsnmp_variable_list* variable, NameView name) {
  if (name.length > MAX_OID_LEN || snmp_set_var_objid(variable, nullptr, name.length) != 0) return false;
  for (size_t i = 0; i < name.length; ++i) variable->name[i] = name.ids[i];
  return true;
}

AgentName::AgentName(const oid* name, size_t length) {
  if (length > MAX_OID_LEN) return;
  for (size_t i = 0; i < length; ++i) {
    if (name[i] > 0xFFFFFFFFul) return;
    ids_[i] = static_cast<std::uint32_t>(name[i]);
  }
  length_ = length;
  valid_ = true;
}

std::vector<oid> ToNetSnmpOid(const SubIds& ids) { return std::vector<oid>(ids.begin(), ids.end()); }

std::optional<SubIds> FromNetSnmpOid(const oid* name, size_t length) {
  SubIds ids;
  ids.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    if (name[i] > 0xFFFFFFFFul) return std::nullopt;
    ids.push_back(static_cast<std::uint32_t>(name[i]));
  }
  return ids;
}

bool SetVariableValue(netsnmp_variable_list* variable, const NetSnmpValue& value) {
  return snmp_set_var_typed_value(variable, value.type, value.bytes.empty() ? nullptr : value.bytes.data(),
                                  value.bytes.size()) == 0;
}

}  // namespace ztq::host
