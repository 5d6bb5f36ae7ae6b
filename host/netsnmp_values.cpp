#include "host/netsnmp_values.h"

#include <cstring>

namespace ztq::host {

namespace {
template <typename T>
std::vector<u_char> BytesOf(const T& value) {
  std::vector<u_char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}
}  // namespace

std::optional<NetSnmpValue> ToNetSnmpValue(const Value& value) {
  NetSnmpValue out;
  switch (value.kind) {
    case ValueKind::Integer:
      out.type = ASN_INTEGER;
      out.bytes = BytesOf(static_cast<long>(value.number));
      break;
    case ValueKind::OctetString:
      out.type = ASN_OCTET_STR;
      out.bytes.assign(value.bytes.begin(), value.bytes.end());
      break;
    case ValueKind::Null:
      out.type = ASN_NULL;
      break;
    case ValueKind::ObjectId: {
      out.type = ASN_OBJECT_ID;
      // An identifier has at least two sub-identifiers on the wire; an empty
      // one goes out as 0.0.
      std::vector<oid> ids = value.ids.empty() ? std::vector<oid>{0, 0} : ToNetSnmpOid(value.ids);
      if (ids.size() > MAX_OID_LEN) return std::nullopt;
      out.bytes.resize(ids.size() * sizeof(oid));
      std::memcpy(out.bytes.data(), ids.data(), out.bytes.size());
      break;
    }
    case ValueKind::IpAddress:
      if (value.bytes.size() != 4) return std::nullopt;
      out.type = ASN_IPADDRESS;
      out.bytes.assign(value.bytes.begin(), value.bytes.end());
      break;
    case ValueKind::Counter32:
      out.type = ASN_COUNTER;
      out.bytes = BytesOf(static_cast<u_long>(static_cast<std::uint32_t>(value.number)));
      break;
    case ValueKind::Gauge32:
      out.type = ASN_GAUGE;
      out.bytes = BytesOf(static_cast<u_long>(static_cast<std::uint32_t>(value.number)));
      break;
    case ValueKind::TimeTicks:
      out.type = ASN_TIMETICKS;
      out.bytes = BytesOf(static_cast<u_long>(static_cast<std::uint32_t>(value.number)));
      break;
    case ValueKind::Opaque:
      out.type = ASN_OPAQUE;
      out.bytes.assign(value.bytes.begin(), value.bytes.end());
      break;
    case ValueKind::Counter64: {
      struct counter64 c64;
      c64.high = static_cast<u_long>(value.counter64 >> 32);
      c64.low = static_cast<u_long>(value.counter64 & 0xFFFFFFFFu);
      out.type = ASN_COUNTER64;
      out.bytes = BytesOf(c64);
      break;
    }
    default:
      return std::nullopt;
  }
  return out;
}

std::vector<oid> ToNetSnmpOid(const SubIds& ids) { return std::vector<oid>(ids.begin(), ids.end()); }

// Unlike AgentName, this sets no length limit, and an empty name gives an empty list rather than
// nothing.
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
