// SnmpExtensionQuery with hostile binding lists over the sample desktop
// profile: identifiers inside and outside the view, of any length and with
// any sub-identifiers, several bindings, any request type.
//
// Input: one byte picks the request type (GET, GETNEXT, or any PDU tag), one
// the number of bindings (1 to 8); then per binding a header byte (bits 0-5:
// sub-identifiers after the root, bit 7: the root is not the enterprise root
// but the sub-identifiers stand alone) and the sub-identifiers, one byte each
// (0xFD: 4294967295, 0xFE: 2147483648, 0xFF: the next four bytes).
//
// Besides the sanitizers, each answer is checked the way a manager relies on
// it: a request that ends noError has a readable identifier and value for
// every binding, and a GETNEXT inside the view answers an identifier that
// sorts after the one asked (a walk always moves on). That last check is
// made only for identifiers whose sub-identifiers below the root are all 0 to
// 253: the tables keyed by bytes read an index sub-identifier as its low byte
// (256 names the same instance as 0, and 254 ends the key), so a GETNEXT from
// an index no walk ever answers may land before it. A walk only sends back
// what it was answered, and every key byte answered is 0 to 253.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "agent/ztqagent.h"
#include "fuzz/agent_service.h"
#include "fuzz/input_reader.h"

namespace {

using ztq::fuzz::InputReader;

constexpr UINT kMaxBindings = 8;

BYTE RequestType(InputReader& in) {
  uint8_t pick = in.Byte();
  switch (pick % 8) {
    case 0: case 1: case 2: return SNMP_PDU_GET;
    case 3: case 4: case 5: return SNMP_PDU_GETNEXT;
    case 6: return SNMP_PDU_SET;
    default: return in.Byte();
  }
}

UINT SubIdentifier(InputReader& in) {
  uint8_t b = in.Byte();
  if (b == 0xFD) return 0xFFFFFFFFu;
  if (b == 0xFE) return 0x80000000u;
  if (b == 0xFF) return in.Number();
  return b;
}

// Below the enterprise root, every sub-identifier is a possible key byte.
bool KeyBytesOnly(const std::vector<UINT>& ids) {
  for (size_t k = ztq::fuzz::kEnterpriseRootLength; k < ids.size(); ++k) {
    if (ids[k] > 253) return false;
  }
  return true;
}

std::vector<UINT> Identifier(InputReader& in, bool* insideView) {
  uint8_t header = in.Byte();
  std::vector<UINT> ids;
  *insideView = (header & 0x80) == 0;
  if (*insideView) ids.assign(ztq::fuzz::kEnterpriseRoot, ztq::fuzz::kEnterpriseRoot + ztq::fuzz::kEnterpriseRootLength);
  for (int k = 0; k < (header & 0x3F); ++k) ids.push_back(SubIdentifier(in));
  return ids;
}

// -1, 0, 1 as the identifiers sort.
int Compare(const UINT* a, UINT aLength, const std::vector<UINT>& b) {
  for (UINT k = 0; k < aLength && k < b.size(); ++k) {
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  }
  if (aLength == b.size()) return 0;
  return aLength < b.size() ? -1 : 1;
}

[[noreturn]] void Fail(const char* what, UINT binding) {
  std::fprintf(stderr, "query fuzzer: binding %u: %s\n", binding + 1, what);
  std::abort();
}

// Reads every byte the answer claims to hold, so that the sanitizers see a
// value or identifier that points at too little memory.
void TouchAnswer(const RFC1157VarBind& binding, UINT index) {
  volatile UINT sink = 0;
  if (binding.name.idLength > 0 && binding.name.ids == nullptr) Fail("identifier without sub-identifiers", index);
  for (UINT k = 0; k < binding.name.idLength; ++k) sink = sink + binding.name.ids[k];
  const AsnAny& value = binding.value;
  if (value.asnType == ASN_OCTETSTRING || value.asnType == ASN_IPADDRESS || value.asnType == ASN_OPAQUE) {
    const AsnOctetString& s = value.asnValue.string;
    if (s.length > 0 && s.stream == nullptr) Fail("string value without bytes", index);
    for (UINT k = 0; k < s.length; ++k) sink = sink + s.stream[k];
  }
  (void)sink;
}

// With ZTQ_FUZZ_VERBOSE set: what each input asked and got, for reading a corpus.
void PrintAnswer(BYTE requestType, const std::vector<RFC1157VarBind>& list, AsnInteger32 status, AsnInteger32 index) {
  std::fprintf(stderr, "  request %u: status %d index %d\n", requestType, status, index);
  for (const RFC1157VarBind& binding : list) {
    std::fprintf(stderr, "   ");
    for (UINT k = 0; k < binding.name.idLength; ++k) std::fprintf(stderr, "%s%u", k ? "." : " ", binding.name.ids[k]);
    std::fprintf(stderr, " type %u\n", binding.value.asnType);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztq::fuzz::StartAgentOnce();
  InputReader in(data, size);
  BYTE requestType = RequestType(in);
  UINT count = 1 + in.Byte() % kMaxBindings;

  std::vector<RFC1157VarBind> list(count);
  std::vector<std::vector<UINT>> asked(count);
  std::vector<bool> inside(count);
  for (UINT i = 0; i < count; ++i) {
    bool insideView = false;
    asked[i] = Identifier(in, &insideView);
    inside[i] = insideView;
    // The service's own allocation, which the agent may replace.
    auto* ids = static_cast<UINT*>(GlobalAlloc(GPTR, (asked[i].size() + 1) * sizeof(UINT)));
    for (size_t k = 0; k < asked[i].size(); ++k) ids[k] = asked[i][k];
    list[i].name.ids = ids;
    list[i].name.idLength = static_cast<UINT>(asked[i].size());
    list[i].value.asnType = ASN_NULL;
  }

  RFC1157VarBindList bindings = {list.data(), count};
  AsnInteger32 errorStatus = -1, errorIndex = -1;
  if (!SnmpExtensionQuery(requestType, &bindings, &errorStatus, &errorIndex)) Fail("query answered FALSE", 0);
  if (std::getenv("ZTQ_FUZZ_VERBOSE") != nullptr) PrintAnswer(requestType, list, errorStatus, errorIndex);
  if (errorIndex < 0 || static_cast<UINT>(errorIndex) > count) Fail("error index outside the list", 0);
  if (errorStatus == SNMP_ERRORSTATUS_NOERROR) {
    if (errorIndex != 0) Fail("noError with an error index", 0);
    for (UINT i = 0; i < count; ++i) {
      TouchAnswer(list[i], i);
      if (requestType == SNMP_PDU_GETNEXT && inside[i] && KeyBytesOnly(asked[i]) &&
          Compare(list[i].name.ids, list[i].name.idLength, asked[i]) <= 0) {
        Fail("GETNEXT answered an identifier that does not sort after the one asked", i);
      }
    }
  } else if (errorIndex == 0) {
    Fail("an error without its binding's index", 0);
  }
  for (RFC1157VarBind& binding : list) ztq::fuzz::ReleaseBinding(&binding);
  return 0;
}
