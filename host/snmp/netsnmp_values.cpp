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

void ResetVariable(netsnmp_variable_list* variable) {
  variable->next_variable = nullptr;
  variable->name = variable->name_loc;
  variable->name_length = 0;
  variable->type = ASN_NULL;
  variable->val.string = variable->buf;
  variable->val_len = 0;
  variable->data = nullptr;
  variable->dataFreeHook = nullptr;
  variable->index = 0;
}

namespace {

// Four sub-identifiers at a time: a loop of fixed count the compiler turns
// into wide moves.
void CopyName(oid* to, const std::uint32_t* from, size_t length) {
  size_t i = 0;
  for (; i + 4 <= length; i += 4)
    for (size_t k = 0; k < 4; ++k) to[i + k] = from[i + k];
  for (; i < length; ++i) to[i] = from[i];
}

// What snmp_set_var_typed_value leaves in a variable for a number: the long
// in the buffer. One that does not fit 32 bits it logs and cuts, so that is
// left to it.
bool SetFreshNumber(netsnmp_variable_list* variable, u_char type, long number) {
  if (number > 0xFFFFFFFFl) return false;
  variable->type = type;
  *variable->val.integer = number;
  variable->val_len = sizeof(long);
  return true;
}

// Bytes that fit the buffer with the terminating zero net-snmp adds.
bool SetFreshBytes(netsnmp_variable_list* variable, u_char type, const void* bytes, size_t length) {
  if (length >= sizeof variable->buf || (bytes == nullptr && length != 0)) return false;
  variable->type = type;
  if (length != 0) std::memcpy(variable->buf, bytes, length);
  variable->buf[length] = 0;
  variable->val_len = length;
  return true;
}

// The value written into the emptied variable's buffer; false when it is
// not one that fits there (left to net-snmp's setter).
bool SetFreshValue(netsnmp_variable_list* variable, const ValueView& value) {
  switch (value.kind) {
    case ValueKind::Integer:
      return SetFreshNumber(variable, ASN_INTEGER, static_cast<long>(value.number));
    case ValueKind::Counter32:
      return SetFreshNumber(variable, ASN_COUNTER, static_cast<long>(static_cast<std::uint32_t>(value.number)));
    case ValueKind::Gauge32:
      return SetFreshNumber(variable, ASN_GAUGE, static_cast<long>(static_cast<std::uint32_t>(value.number)));
    case ValueKind::TimeTicks:
      return SetFreshNumber(variable, ASN_TIMETICKS, static_cast<long>(static_cast<std::uint32_t>(value.number)));
    case ValueKind::OctetString:
      return SetFreshBytes(variable, ASN_OCTET_STR, value.bytes, value.length);
    case ValueKind::Opaque:
      return SetFreshBytes(variable, ASN_OPAQUE, value.bytes, value.length);
    case ValueKind::IpAddress:
      return value.length == 4 && SetFreshBytes(variable, ASN_IPADDRESS, value.bytes, value.length);
    case ValueKind::Counter64: {
      struct counter64 c64;
      c64.high = static_cast<u_long>(value.counter64 >> 32);
      c64.low = static_cast<u_long>(value.counter64 & 0xFFFFFFFFu);
      variable->type = ASN_COUNTER64;
      std::memcpy(variable->buf, &c64, sizeof c64);
      variable->val_len = sizeof c64;
      return true;
    }
    case ValueKind::ObjectId: {
      // As WithNetSnmpValue sends an empty one: 0.0.
      size_t count = value.ids.length == 0 ? 2 : value.ids.length;
      if (count * sizeof(oid) > sizeof variable->buf) return false;
      variable->type = ASN_OBJECT_ID;
      if (value.ids.length == 0)
        variable->val.objid[0] = variable->val.objid[1] = 0;
      else
        CopyName(variable->val.objid, value.ids.ids, count);
      variable->val_len = count * sizeof(oid);
      return true;
    }
    case ValueKind::Null:
      variable->type = ASN_NULL;
      variable->buf[0] = 0;
      variable->val_len = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SetFreshVariable(netsnmp_variable_list* variable, NameView name, const ValueView& value) {
  if (name.length > MAX_OID_LEN) return false;
  CopyName(variable->name, name.ids, name.length);
  variable->name_length = name.length;
  return SetFreshValue(variable, value) || SetVariableValue(variable, value);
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
