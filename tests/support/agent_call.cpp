/*
 * Turns identifier lists to and from dotted text and SNMP structures, and calls a handler on one
 * binding to record what it left there. CallHandler notes the name sent, runs the handler, then
 * has Binding::Read copy name and value into an Answer that shares no memory with the binding. The
 * Binding keeps owning the name and any dynamic octets the handler stored, and frees them in its
 * destructor through ReleaseBinding.
 */
#include "tests/support/agent_call.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace ztq::test {

// An empty or non-numeric part, as in "1..2", makes std::stoul throw.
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

Ids ToIds(const AsnObjectIdentifier& id) {
  if (id.ids == nullptr) return {};
  return Ids(id.ids, id.ids + id.idLength);
}

Ids Private(const Ids& below) {
  Ids full(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength);
  full.insert(full.end(), below.begin(), below.end());
  return full;
}

bool StartsWith(const Ids& name, const Ids& prefix) {
  return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

std::string BelowEnterprise(const AsnObjectIdentifier& name) {
  // The length is tested first, since std::equal reads a full prefix from name.ids.
  if (name.ids == nullptr || name.idLength < kEnterprisePrefixLength ||
      !std::equal(EnterprisePrefixIds, EnterprisePrefixIds + kEnterprisePrefixLength, name.ids)) {
    return "(outside)";
  }
  return FormatIds(name.ids + kEnterprisePrefixLength, name.idLength - kEnterprisePrefixLength);
}

Ids BindingRecord::After(const Ids& prefix) const {
  if (!StartsWith(name, prefix)) return {};
  return Ids(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end());
}

Ids BindingRecord::BelowIds() const { return After(Private({})); }

std::string BindingRecord::Below() const {
  // BelowIds() is empty both for the root itself and for a name outside it, so the prefix is
  // tested here to tell them apart.
  return StartsWith(name, Private({})) ? FormatIds(BelowIds()) : "(outside)";
}

namespace {

bool IsString(BYTE asnType) { return asnType == ASN_OCTETSTRING || asnType == ASN_IPADDRESS; }

}  // namespace

BindingRecord ReadBinding(const RFC1157VarBind& binding) {
  BindingRecord record;
  record.name = ToIds(binding.name);
  record.asnType = binding.value.asnType;
  if (!IsString(record.asnType)) {
    record.number = binding.value.asnValue.number;
    return record;
  }
  const AsnOctetString& octets =
      record.asnType == ASN_IPADDRESS ? binding.value.asnValue.address : binding.value.asnValue.string;
  record.dynamic = octets.dynamic != 0;
  record.nullStream = octets.stream == nullptr;
  if (octets.stream != nullptr) {
    record.bytes.assign(octets.stream, octets.stream + octets.length);
  } else if (octets.length != 0) {
    // Without the mark, a null stream with a length would leave the same bytes as an empty string.
    const std::string mark = "<null stream with a length>";
    record.bytes.assign(mark.begin(), mark.end());
  }
  return record;
}

void ReleaseBinding(RFC1157VarBind* binding) {
  GlobalFree(binding->name.ids);
  binding->name = {};
  if (IsString(binding->value.asnType)) {
    AsnOctetString& octets =
        binding->value.asnType == ASN_IPADDRESS ? binding->value.asnValue.address : binding->value.asnValue.string;
    // Only octets marked dynamic are freed; the resets around this leave nothing for a second
    // release to free.
    if (octets.dynamic && octets.stream != nullptr) GlobalFree(octets.stream);
  }
  binding->value = {};
}

Binding Binding::FromFull(const Ids& full) {
  Binding made;
  // Exactly the name's size: reading or writing past it shows under the sanitizer.
  made.binding_.name.idLength = static_cast<UINT>(full.size());
  made.binding_.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, full.size() * sizeof(UINT)));
  std::copy(full.begin(), full.end(), made.binding_.name.ids);
  made.binding_.value.asnType = ASN_NULL;
  // Kept only to compare addresses; the handler may have freed this array, so it is never
  // dereferenced.
  made.sent_ = made.binding_.name.ids;
  return made;
}

Binding::Binding(const Ids& below) : Binding(FromFull(Private(below))) {}

Binding::Binding(Binding&& other) noexcept : binding_(other.binding_), sent_(other.sent_) {
  // The moved-from object's destructor still runs, and without this it would free the same name
  // and octets again.
  other.binding_ = {};
  other.sent_ = nullptr;
}

Binding::~Binding() { ReleaseBinding(&binding_); }

Answer Binding::Read(UINT status) const {
  Answer answer;
  static_cast<BindingRecord&>(answer) = ReadBinding(binding_);
  answer.status = status;
  // Compares addresses, not contents: new identifiers written into the same array leave this true,
  // while CallHandler sets renamed.
  answer.sameName = binding_.name.ids == sent_;
  return answer;
}

Answer CallHandler(MibHandler handler, MibVariable* variable, UINT requestType, Binding& binding, BYTE* valueBuffer) {
  Ids sent = binding.FullName();
  UINT status = handler(valueBuffer, requestType, variable, binding.get());
  Answer answer = binding.Read(status);
  answer.renamed = answer.name != sent;
  Ids head = Private(ToIds(variable->oid));
  answer.prefixHolds = StartsWith(answer.name, head);
  // With an oid of {11, 2}, an answered root.11.2.4 gives index {4}; a name equal to the head
  // gives an empty index with prefixHolds true.
  answer.index = answer.After(head);
  return answer;
}

Answer CallHandler(MibVariable* variable, UINT requestType, Binding& binding, BYTE* valueBuffer) {
  return CallHandler(variable->handler, variable, requestType, binding, valueBuffer);
}

}  // namespace ztq::test
