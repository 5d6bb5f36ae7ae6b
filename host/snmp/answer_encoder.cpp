#include "host/snmp/answer_encoder.h"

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
// The content of an INTEGER, unsigned or Counter64 of at most 32 bits a half.
constexpr size_t kNumberBound = 5;
constexpr size_t kCounter64Bound = 9;
// A sub-identifier of 32 bits takes five bytes, as do the first two
// together (at most 80 + 2^32 - 1).
constexpr size_t kSubIdentifierBound = 5;

bool FitsSigned32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

// snmp_build refuses an identifier whose first sub-identifier is above 2,
// or whose second is 40 or more below 2; it encodes one of fewer than two
// sub-identifiers in its own way and truncates a sub-identifier beyond 32
// bits (the combined first two excepted).
bool IdentifierAsUsual(const oid* identifier, size_t count) {
  if (identifier == nullptr || count < 2 || count > kLargestPart) return false;
  if (identifier[0] > 2 || (identifier[0] < 2 && identifier[1] >= 40)) return false;
  for (size_t i = 1; i < count; ++i)
    if (identifier[i] > kLargest32) return false;
  return true;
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

// Writes from the end of a buffer towards its start, as net-snmp's reverse
// encoding does: a content first, then its length and tag before it.
class Backwards {
 public:
  explicit Backwards(u_char* end) : at_(end) {}

  u_char* at() const { return at_; }

  void Byte(unsigned long value) { *--at_ = static_cast<u_char>(value); }

  void Bytes(const u_char* data, size_t count) {
    at_ -= count;
    if (count != 0) memcpy(at_, data, count);
  }

  // The tag and length of the content from at() to `contentEnd`.
  void Header(u_char tag, const u_char* contentEnd) {
    Length(static_cast<size_t>(contentEnd - at_));
    Byte(tag);
  }

  // One byte up to 127, else the fewest bytes after a byte that counts them.
  void Length(size_t length) {
    if (length <= 0x7f) {
      Byte(length);
      return;
    }
    unsigned count = 1;
    for (; length > 0xff; length >>= 8, ++count) Byte(length & 0xff);
    Byte(length);
    Byte(0x80 | count);
  }

  // Two's complement in the fewest bytes.
  void Signed(long value) {
    const long sign = value < 0 ? -1 : 0;
    Byte(value);
    for (value >>= 8; value != sign; value >>= 8) Byte(value);
    if ((*at_ & 0x80) != (sign & 0x80)) Byte(sign);
  }

  void Unsigned(unsigned long value) {
    Byte(value);
    for (value >>= 8; value != 0; value >>= 8) Byte(value);
    if (*at_ & 0x80) Byte(0);
  }

  // The low half in its fewest bytes, padded to four where a high half
  // follows, as asn_realloc_rbuild_unsigned_int64 writes it.
  void Counter64(unsigned long high, unsigned long low) {
    unsigned count = 1;
    Byte(low);
    for (low >>= 8; low != 0; low >>= 8, ++count) Byte(low);
    if (high != 0) {
      for (; count < 4; ++count) Byte(0);
      Byte(high);
      for (high >>= 8; high != 0; high >>= 8) Byte(high);
    }
    if (*at_ & 0x80) Byte(0);
  }

  void Identifier(const oid* identifier, size_t count) {
    for (size_t i = count; i > 2; --i) SubIdentifier(identifier[i - 1]);
    SubIdentifier(identifier[0] * 40 + identifier[1]);
  }

 private:
  void SubIdentifier(unsigned long value) {
    Byte(value & 0x7f);
    for (value >>= 7; value != 0; value >>= 7) Byte((value & 0x7f) | 0x80);
  }

  u_char* at_;
};

void EncodeValue(Backwards& out, const netsnmp_variable_list& binding) {
  switch (binding.type) {
    case ASN_INTEGER:
      out.Signed(*binding.val.integer);
      return;
    case ASN_COUNTER64:
      out.Counter64(binding.val.counter64->high, binding.val.counter64->low);
      return;
    case ASN_OBJECT_ID:
      out.Identifier(binding.val.objid, binding.val_len / sizeof(oid));
      return;
    case ASN_GAUGE:
    case ASN_COUNTER:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      out.Unsigned(*reinterpret_cast<const u_long*>(binding.val.integer));
      return;
    case ASN_NULL:
    case SNMP_NOSUCHOBJECT:
    case SNMP_NOSUCHINSTANCE:
    case SNMP_ENDOFMIBVIEW:
      return;
    default:  // the strings, as ValueBound lets through
      out.Bytes(binding.val.string, binding.val_len);
      return;
  }
}

void EncodeInteger(Backwards& out, long value) {
  u_char* end = out.at();
  out.Signed(value);
  out.Header(ASN_INTEGER, end);
}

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

  session->s_snmp_errno = 0;
  session->s_errno = 0;
  pdu->errstat = errorStatus;
  pdu->errindex = errorIndex;

  u_char* const end = *buffer + bound;
  Backwards out(end);
  for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding) {
    u_char* bindingEnd = out.at();
    EncodeValue(out, **binding);
    out.Header((*binding)->type, bindingEnd);
    u_char* nameEnd = out.at();
    out.Identifier((*binding)->name, (*binding)->name_length);
    out.Header(ASN_OBJECT_ID, nameEnd);
    out.Header(ASN_SEQUENCE | ASN_CONSTRUCTOR, bindingEnd);
  }
  out.Header(ASN_SEQUENCE | ASN_CONSTRUCTOR, end);
  EncodeInteger(out, errorIndex);
  EncodeInteger(out, errorStatus);
  EncodeInteger(out, pdu->reqid);
  out.Header(static_cast<u_char>(pdu->command), end);
  u_char* communityEnd = out.at();
  out.Bytes(pdu->community, pdu->community_len);
  out.Header(ASN_OCTET_STR, communityEnd);
  EncodeInteger(out, pdu->version);
  out.Header(ASN_SEQUENCE | ASN_CONSTRUCTOR, end);

  *length = static_cast<size_t>(end - out.at());
  memmove(*buffer, out.at(), *length);
  return true;
}

}  // namespace ztq::host
