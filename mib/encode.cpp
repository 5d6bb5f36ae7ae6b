// Value encoding and the identifiers of GETNEXT answers.
#include "mib/encode.h"

#include <cstring>

namespace {

// Answer identifiers: 18 sub-identifiers, of which the longest answer uses 17.
constexpr UINT kAnswerIdCapacity = 18;

UINT EncodeNumber(const BYTE* valueBuffer, INT width, RFC1157VarBind* binding) {
  if (width == 1) {
    binding->value.asnValue.number = valueBuffer[0] == 0xFF ? -1 : valueBuffer[0];
  } else if (width == 2) {
    WORD value;
    std::memcpy(&value, valueBuffer, sizeof value);
    binding->value.asnValue.number = value == 0xFFFF ? -1 : value;
  } else if (width == 4) {
    std::memcpy(&binding->value.asnValue.number, valueBuffer, sizeof(AsnInteger32));
  }
  // Any other width sets no number: the binding keeps the one it had.
  return SNMP_ERRORSTATUS_NOERROR;
}

// A fixed length is the value's byte count; 0 (or less) means a zero-terminated
// string. Neither reaches beyond the value buffer.
UINT StringByteCount(const BYTE* valueBuffer, INT fixedLength) {
  if (fixedLength > 0) return fixedLength < kValueBufferSize ? fixedLength : kValueBufferSize;
  const void* end = std::memchr(valueBuffer, 0, kValueBufferSize);
  return end != nullptr ? static_cast<UINT>(static_cast<const BYTE*>(end) - valueBuffer) : kValueBufferSize;
}

UINT EncodeString(const BYTE* valueBuffer, INT fixedLength, RFC1157VarBind* binding) {
  UINT count = StringByteCount(valueBuffer, fixedLength);
  auto* stream = static_cast<BYTE*>(GlobalAlloc(GPTR, count));
  if (stream == nullptr) return SNMP_ERRORSTATUS_GENERR;
  if (count > 0) std::memcpy(stream, valueBuffer, count);
  binding->value.asnValue.string.stream = stream;
  binding->value.asnValue.string.length = count;
  binding->value.asnValue.string.dynamic = TRUE;  // the service releases it after the response
  return SNMP_ERRORSTATUS_NOERROR;
}

// prefix + oid + `indexLength` numbers from `index`; false (binding unchanged)
// when no memory is available or the identifier would not fit its array.
template <typename IndexAt>
bool SetAnswerId(RFC1157VarBind* binding, const MibVariable* variable, UINT indexLength, IndexAt indexAt) {
  UINT length = kEnterprisePrefixLength + variable->oid.idLength + indexLength;
  if (length > kAnswerIdCapacity) return false;
  auto* ids = static_cast<UINT*>(GlobalAlloc(GPTR, kAnswerIdCapacity * sizeof(UINT)));
  if (ids == nullptr) return false;
  GlobalFree(binding->name.ids);
  std::memcpy(ids, EnterprisePrefixIds, sizeof EnterprisePrefixIds);
  std::memcpy(ids + kEnterprisePrefixLength, variable->oid.ids, variable->oid.idLength * sizeof(UINT));
  UINT at = kEnterprisePrefixLength + variable->oid.idLength;
  for (UINT i = 0; i < indexLength; ++i) ids[at++] = indexAt(i);
  binding->name.ids = ids;
  binding->name.idLength = length;
  return true;
}

}  // namespace

UINT EncodeValue(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding) {
  binding->value.asnType = variable->asnType;
  switch (variable->asnType) {
    case ASN_INTEGER:
    case ASN_COUNTER32:
    case ASN_GAUGE32:
      return EncodeNumber(valueBuffer, variable->length, binding);
    case ASN_OCTETSTRING:
    case ASN_IPADDRESS:
      return EncodeString(valueBuffer, variable->fixedLength, binding);
    default:
      return SNMP_ERRORSTATUS_GENERR;
  }
}

bool SetAnswerIdNumber(RFC1157VarBind* binding, const MibVariable* variable, UINT number) {
  return SetAnswerId(binding, variable, 1, [number](UINT) { return number; });
}

bool SetAnswerIdKey(RFC1157VarBind* binding, const MibVariable* variable, const BYTE* key) {
  // An IndexKey has six positions; no table has more index sub-identifiers.
  if (variable->indexCount < 0 || variable->indexCount > kIndexKeyPositions) return false;
  return SetAnswerId(binding, variable, static_cast<UINT>(variable->indexCount), [key](UINT i) { return UINT{key[i]}; });
}
