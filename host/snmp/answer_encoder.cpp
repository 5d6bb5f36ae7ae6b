// EncodeResponseAsSnmpBuild (answer_sender.h): the answers of SNMPv1 and
// SNMPv2c in net-snmp 5.9.3's reverse encoding, written in one pass from
// the end of a buffer sized by one pass over the bindings.
#include "host/snmp/answer_sender.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ztq::host {

namespace {

constexpr unsigned long kLargest32 = 0xFFFFFFFFul;
// A name or value beyond this is left to snmp_build, which keeps the sums
// of the bound below far from overflowing.
constexpr size_t kLargestPart = size_t{1} << 28;
// A tag and a length of at most a size_t's bytes behind its first byte.
constexpr size_t kHeaderBound = 2 + sizeof(size_t);
// The content of an INTEGER or unsigned number of 32 bits, and of a
// Counter64 of two such halves.
constexpr size_t kNumberBound = 5;
constexpr size_t kCounter64Bound = 9;
// A sub-identifier of 32 bits takes five bytes, as do the first two
// together (at most 80 + 2^32 - 1).
constexpr size_t kSubIdentifierBound = 5;

bool FitsSigned32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

// snmp_build refuses an identifier whose first sub-identifier is above 2,
// or whose second is 40 or more below 2, and encodes one of fewer than two
// sub-identifiers in its own way. (It also truncates a sub-identifier
// beyond 32 bits, the combined first two excepted: PutIdentifier tells.)
bool IdentifierAsUsual(const oid* identifier, size_t count) {
  return identifier != nullptr && count >= 2 && count <= kLargestPart && identifier[0] <= 2 &&
         (identifier[0] == 2 || identifier[1] < 40);
}

// The most bytes the value's content can take, or -1 where snmp_build
// must encode it.
long long ValueBound(const netsnmp_variable_list& binding) {
  const size_t length = binding.val_len;
  switch (binding.type) {
    case ASN_INTEGER:
      if (length != sizeof(long) || binding.val.integer == nullptr || !FitsSigned32(*binding.val.integer)) return -1;
      return kNumberBound;
    case ASN_GAUGE:
    case ASN_COUNTER:
    case ASN_TIMETICKS:
    case ASN_UINTEGER: {
      const auto* number = reinterpret_cast<const u_long*>(binding.val.integer);
      if (length != sizeof(u_long) || number == nullptr || *number > kLargest32) return -1;
      return kNumberBound;
    }
    case ASN_COUNTER64: {
      const struct counter64* counter = binding.val.counter64;
      if (length != sizeof(struct counter64) || counter == nullptr || counter->high > kLargest32 ||
          counter->low > kLargest32)
        return -1;
      return kCounter64Bound;
    }
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_NSAP:
    case ASN_BIT_STR:
      // snmp_build sends whatever its buffer held where a string has a
      // length and no bytes.
      if (length > kLargestPart || (binding.val.string == nullptr && length != 0)) return -1;
      return static_cast<long long>(length);
    case ASN_OBJECT_ID:
      if (!IdentifierAsUsual(binding.val.objid, length / sizeof(oid))) return -1;
      return static_cast<long long>(length / sizeof(oid) * kSubIdentifierBound);
    case ASN_NULL:
    case SNMP_NOSUCHOBJECT:
    case SNMP_NOSUCHINSTANCE:
    case SNMP_ENDOFMIBVIEW:
      return 0;
    default:
      return -1;
  }
}

// net-snmp's reverse encoding: each Put writes its bytes just before `at`,
// a content before its length and tag, and returns where they begin. The
// position stays in a local pointer, which the bytes written cannot alias.

// One byte up to 127, else the fewest bytes after a byte that counts them.
u_char* PutLength(u_char* at, size_t length) {
  if (length <= 0x7f) {
    *--at = static_cast<u_char>(length);
    return at;
  }
  unsigned count = 1;
  for (; length > 0xff; length >>= 8, ++count) *--at = static_cast<u_char>(length);
  *--at = static_cast<u_char>(length);
  *--at = static_cast<u_char>(0x80 | count);
  return at;
}

// The tag and length of the content from `at` to `contentEnd`.
u_char* PutHeader(u_char* at, u_char tag, const u_char* contentEnd) {
  at = PutLength(at, static_cast<size_t>(contentEnd - at));
  *--at = tag;
  return at;
}

// Two's complement in the fewest bytes.
u_char* PutSigned(u_char* at, long value) {
  const long sign = value < 0 ? -1 : 0;
  *--at = static_cast<u_char>(value);
  for (value >>= 8; value != sign; value >>= 8) *--at = static_cast<u_char>(value);
  if ((*at & 0x80) != (sign & 0x80)) *--at = static_cast<u_char>(sign);
  return at;
}

u_char* PutUnsigned(u_char* at, unsigned long value) {
  *--at = static_cast<u_char>(value);
  for (value >>= 8; value != 0; value >>= 8) *--at = static_cast<u_char>(value);
  if (*at & 0x80) *--at = 0;
  return at;
}

// The low half in its fewest bytes, padded to four where a high half
// follows, as asn_realloc_rbuild_unsigned_int64 writes it.
u_char* PutCounter64(u_char* at, unsigned long high, unsigned long low) {
  unsigned count = 1;
  *--at = static_cast<u_char>(low);
  for (low >>= 8; low != 0; low >>= 8, ++count) *--at = static_cast<u_char>(low);
  if (high != 0) {
    for (; count < 4; ++count) *--at = 0;
    *--at = static_cast<u_char>(high);
    for (high >>= 8; high != 0; high >>= 8) *--at = static_cast<u_char>(high);
  }
  if (*at & 0x80) *--at = 0;
  return at;
}

u_char* PutSubIdentifier(u_char* at, unsigned long value) {
  *--at = static_cast<u_char>(value & 0x7f);
  for (value >>= 7; value != 0; value >>= 7) *--at = static_cast<u_char>((value & 0x7f) | 0x80);
  return at;
}

// The sub-identifiers after the first two, then those two in one. Every
// sub-identifier but the first is ORed into *any, for the caller to find
// one beyond 32 bits (which snmp_build would truncate).
u_char* PutIdentifier(u_char* at, const oid* identifier, size_t count, oid* any) {
  oid seen = identifier[1];
  for (size_t i = count - 1; i >= 2; --i) {
    seen |= identifier[i];
    at = PutSubIdentifier(at, identifier[i]);
  }
  *any |= seen;
  return PutSubIdentifier(at, identifier[0] * 40 + identifier[1]);
}

u_char* PutValue(u_char* at, const netsnmp_variable_list& binding, oid* any) {
  switch (binding.type) {
    case ASN_INTEGER:
      return PutSigned(at, *binding.val.integer);
    case ASN_COUNTER64:
      return PutCounter64(at, binding.val.counter64->high, binding.val.counter64->low);
    case ASN_OBJECT_ID:
      return PutIdentifier(at, binding.val.objid, binding.val_len / sizeof(oid), any);
    case ASN_GAUGE:
    case ASN_COUNTER:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      return PutUnsigned(at, *reinterpret_cast<const u_long*>(binding.val.integer));
    case ASN_NULL:
    case SNMP_NOSUCHOBJECT:
    case SNMP_NOSUCHINSTANCE:
    case SNMP_ENDOFMIBVIEW:
      return at;
    default:  // the strings, as ValueBound lets through
      at -= binding.val_len;
      if (binding.val_len != 0) memcpy(at, binding.val.string, binding.val_len);
      return at;
  }
}

u_char* PutInteger(u_char* at, long value) { return PutHeader(PutSigned(at, value), ASN_INTEGER, at); }

// The bindings of the answer being encoded, last first; kept between
// answers so that an answer allocates nothing.
std::vector<const netsnmp_variable_list*> bindings;

}  // namespace

bool EncodeResponseAsSnmpBuild(netsnmp_session* session, netsnmp_pdu* pdu, u_char** buffer, size_t* bufferLength,
                               size_t* length) {
  if (pdu->command != SNMP_MSG_RESPONSE || (pdu->version != SNMP_VERSION_1 && pdu->version != SNMP_VERSION_2c))
    return false;
  if ((pdu->flags & (UCD_MSG_FLAG_FORWARD_ENCODE | UCD_MSG_FLAG_BULK_TOOBIG)) != 0 ||
      !netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE) || snmp_get_do_debugging())
    return false;
  if (pdu->community_len > kLargestPart || (pdu->community == nullptr && pdu->community_len != 0)) return false;
  const long errorStatus = pdu->errstat == SNMP_DEFAULT_ERRSTAT ? 0 : pdu->errstat;
  const long errorIndex = pdu->errindex == SNMP_DEFAULT_ERRINDEX ? 0 : pdu->errindex;
  if (!FitsSigned32(pdu->reqid) || !FitsSigned32(errorStatus) || !FitsSigned32(errorIndex)) return false;

  // The message, the version, the community, the PDU, its three numbers
  // and the bindings' list.
  size_t bound = 8 * kHeaderBound + 4 * kNumberBound + pdu->community_len;
  bindings.clear();
  for (const netsnmp_variable_list* binding = pdu->variables; binding != nullptr; binding = binding->next_variable) {
    long long value = ValueBound(*binding);
    if (value < 0 || !IdentifierAsUsual(binding->name, binding->name_length)) return false;
    bound += 3 * kHeaderBound + static_cast<size_t>(value) + binding->name_length * kSubIdentifierBound;
    bindings.push_back(binding);
  }
  if (*bufferLength < bound) {
    auto* grown = static_cast<u_char*>(realloc(*buffer, bound));
    if (grown == nullptr) return false;
    *buffer = grown;
    *bufferLength = bound;
  }

  u_char* const end = *buffer + bound;
  u_char* at = end;
  oid any = 0;
  for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding) {
    u_char* bindingEnd = at;
    at = PutHeader(PutValue(at, **binding, &any), (*binding)->type, bindingEnd);
    u_char* nameEnd = at;
    at = PutHeader(PutIdentifier(at, (*binding)->name, (*binding)->name_length, &any), ASN_OBJECT_ID, nameEnd);
    at = PutHeader(at, ASN_SEQUENCE | ASN_CONSTRUCTOR, bindingEnd);
  }
  if (any > kLargest32) return false;
  at = PutHeader(at, ASN_SEQUENCE | ASN_CONSTRUCTOR, end);
  at = PutInteger(PutInteger(PutInteger(at, errorIndex), errorStatus), pdu->reqid);
  at = PutHeader(at, static_cast<u_char>(pdu->command), end);
  u_char* communityEnd = at;
  at -= pdu->community_len;
  if (pdu->community_len != 0) memcpy(at, pdu->community, pdu->community_len);
  at = PutHeader(PutInteger(PutHeader(at, ASN_OCTET_STR, communityEnd), pdu->version), ASN_SEQUENCE | ASN_CONSTRUCTOR,
                 end);

  *length = static_cast<size_t>(end - at);
  memmove(*buffer, at, *length);
  session->s_snmp_errno = 0;
  session->s_errno = 0;
  pdu->errstat = errorStatus;
  pdu->errindex = errorIndex;
  return true;
}

}  // namespace ztq::host
