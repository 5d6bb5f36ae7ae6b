#include "host/agents/agent_values.h"

#include <cstring>

namespace ztq::host {

NameView ViewAgentOid(const AsnObjectIdentifier& oid) {
  if (oid.ids == nullptr || oid.idLength == 0) return {};
  return {oid.ids, oid.idLength};
}

SubIds CopyAgentOid(const AsnObjectIdentifier& oid) {
  NameView view = ViewAgentOid(oid);
  return SubIds(view.ids, view.ids + view.length);
}

namespace {

void ViewStream(const AsnOctetString& string, ValueView& value) {
  if (string.stream == nullptr || string.length == 0) return;
  value.bytes = string.stream;
  value.length = string.length;
}

}  // namespace

ValueView ViewAgentValue(const AsnAny& any) {
  ValueView value;
  value.rawType = any.asnType;
  switch (any.asnType) {
    case ASN_INTEGER:
      value.kind = ValueKind::Integer;
      value.number = any.asnValue.number;
      break;
    case ASN_OCTETSTRING:
    case ASN_BITS:
      value.kind = ValueKind::OctetString;
      // A stream that is missing while its length says otherwise cannot be
      // read; such a value is not sent.
      if (any.asnValue.string.stream == nullptr && any.asnValue.string.length != 0) value.kind = ValueKind::Unsupported;
      ViewStream(any.asnValue.string, value);
      break;
    case ASN_NULL:
      value.kind = ValueKind::Null;
      break;
    case ASN_OBJECTIDENTIFIER:
      value.kind = ValueKind::ObjectId;
      if (any.asnValue.object.ids == nullptr && any.asnValue.object.idLength != 0) value.kind = ValueKind::Unsupported;
      value.ids = ViewAgentOid(any.asnValue.object);
      break;
    case ASN_IPADDRESS:
      // An address is four bytes; anything else cannot be encoded.
      value.kind = any.asnValue.address.length == 4 && any.asnValue.address.stream != nullptr ? ValueKind::IpAddress
                                                                                               : ValueKind::Unsupported;
      ViewStream(any.asnValue.address, value);
      break;
    case ASN_COUNTER32:
      value.kind = ValueKind::Counter32;
      value.number = any.asnValue.counter;
      break;
    case ASN_GAUGE32:
    case ASN_UNSIGNED32:
      value.kind = ValueKind::Gauge32;
      value.number = any.asnValue.gauge;
      break;
    case ASN_TIMETICKS:
      value.kind = ValueKind::TimeTicks;
      value.number = any.asnValue.ticks;
      break;
    case ASN_OPAQUE:
      value.kind = ValueKind::Opaque;
      if (any.asnValue.arbitrary.stream == nullptr && any.asnValue.arbitrary.length != 0)
        value.kind = ValueKind::Unsupported;
      ViewStream(any.asnValue.arbitrary, value);
      break;
    case ASN_COUNTER64:
      value.kind = ValueKind::Counter64;
      value.counter64 = any.asnValue.counter64.QuadPart;
      break;
    case SNMP_EXCEPTION_NOSUCHOBJECT:
      value.kind = ValueKind::NoSuchObject;
      break;
    case SNMP_EXCEPTION_NOSUCHINSTANCE:
      value.kind = ValueKind::NoSuchInstance;
      break;
    case SNMP_EXCEPTION_ENDOFMIBVIEW:
      value.kind = ValueKind::EndOfMibView;
      break;
    default:
      value.kind = ValueKind::Unsupported;
      break;
  }
  return value;
}

Value CopyAgentValue(const AsnAny& any) {
  ValueView view = ViewAgentValue(any);
  Value value;
  value.kind = view.kind;
  value.rawType = view.rawType;
  value.number = view.number;
  value.counter64 = view.counter64;
  if (view.bytes != nullptr) value.bytes.assign(reinterpret_cast<const char*>(view.bytes), view.length);
  if (view.ids.ids != nullptr) value.ids.assign(view.ids.ids, view.ids.ids + view.ids.length);
  return value;
}

bool MakeAgentOid(NameView ids, AsnObjectIdentifier& out) {
  out.idLength = 0;
  out.ids = nullptr;
  if (ids.length == 0) return true;
  auto* array = static_cast<UINT*>(GlobalAlloc(GPTR, ids.length * sizeof(UINT)));
  if (array == nullptr) return false;
  std::memcpy(array, ids.ids, ids.length * sizeof(UINT));
  out.ids = array;
  out.idLength = static_cast<UINT>(ids.length);
  return true;
}

void FreeAgentOid(AsnObjectIdentifier& oid) {
  if (oid.ids != nullptr) GlobalFree(oid.ids);
  oid.ids = nullptr;
  oid.idLength = 0;
}

static void FreeStream(AsnOctetString& string) {
  if (string.dynamic && string.stream != nullptr) GlobalFree(string.stream);
  string.stream = nullptr;
  string.length = 0;
  string.dynamic = FALSE;
}

void FreeAgentValue(AsnAny& value) {
  switch (value.asnType) {
    case ASN_OCTETSTRING:
    case ASN_BITS:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      FreeStream(value.asnValue.string);
      break;
    case ASN_OBJECTIDENTIFIER:
      FreeAgentOid(value.asnValue.object);
      break;
    default:
      break;
  }
  // Nothing of the old value stays behind: a record asked with again is a
  // clean NULL, whatever the agent reads of it.
  std::memset(&value.asnValue, 0, sizeof value.asnValue);
  value.asnType = ASN_NULL;
}

void FreeAgentVarBind(RFC1157VarBind& bind) {
  FreeAgentOid(bind.name);
  FreeAgentValue(bind.value);
}

void FreeAgentVarBindList(RFC1157VarBindList& list) {
  if (list.list != nullptr) {
    for (UINT i = 0; i < list.len; ++i) FreeAgentVarBind(list.list[i]);
    GlobalFree(list.list);
  }
  list.list = nullptr;
  list.len = 0;
}

}  // namespace ztq::host
