// SnmpExtensionTrap after hostile writes into the shared section. Any local
// account can write the section, so the service must take whatever it finds
// there without reading or writing out of bounds, without looping, and come
// back to a working ring afterwards.
//
// Each input starts from a realistic section (three events pending, one of
// them a text event) and applies patches: two bytes of offset (taken modulo
// the section's size), a length byte, then that many bytes written over the
// section from the offset on (cut at its end). Then the fuzzer drains the
// traps as the service does and checks that
//   - no more traps come out than the event ring has slots;
//   - each trap is well formed (enterprise, generic 6, readable bindings);
//   - afterwards the ring works again: one new event gives exactly one trap.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent/events.h"
#include "agent/ztqagent.h"
#include "fuzz/agent_service.h"
#include "fuzz/input_reader.h"

namespace {

using ztq::fuzz::InputReader;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "trap fuzzer: %s\n", what);
  std::abort();
}

void StartFromRealisticSection() {
  SharedAgentData* data = sharedAgentData.get();
  std::memcpy(static_cast<void*>(data), &kInitialSharedAgentData, sizeof(kInitialSharedAgentData));
  SnmpExtensionNotify(1, 7);
  ZtqGenericTrap("disk almost full");
  SnmpExtensionNotify(20, 0x01020304);
}

void ApplyPatches(InputReader& in) {
  auto* bytes = reinterpret_cast<uint8_t*>(sharedAgentData.get());
  const size_t size = sizeof(SharedAgentData);
  while (!in.empty()) {
    size_t offset = (in.Byte() | static_cast<size_t>(in.Byte()) << 8) % size;
    size_t length = in.Byte();
    for (size_t k = 0; k < length && !in.empty(); ++k) {
      uint8_t b = in.Byte();
      if (offset + k < size) bytes[offset + k] = b;
    }
  }
}

// One SnmpExtensionTrap call, checked and released; false when it answered FALSE.
bool TakeCheckedTrap() {
  AsnObjectIdentifier enterprise = {};
  AsnInteger32 generic = -1, specific = -1;
  AsnTimeticks timeStamp = 0;
  RFC1157VarBindList bindings = {};
  if (!SnmpExtensionTrap(&enterprise, &generic, &specific, &timeStamp, &bindings)) return false;
  if (enterprise.idLength != ztq::fuzz::kEnterpriseRootLength || enterprise.ids == nullptr ||
      std::memcmp(enterprise.ids, ztq::fuzz::kEnterpriseRoot, sizeof(ztq::fuzz::kEnterpriseRoot)) != 0) {
    Fail("trap enterprise is not the enterprise root");
  }
  if (generic != SNMP_GENERICTRAP_ENTERSPECIFIC) Fail("trap is not enterprise-specific");
  if (bindings.len > 0 && bindings.list == nullptr) Fail("bindings counted but not given");
  volatile UINT sink = 0;
  for (UINT k = 0; k < bindings.len; ++k) {
    const RFC1157VarBind& b = bindings.list[k];
    if (b.name.idLength > 0 && b.name.ids == nullptr) Fail("binding name without sub-identifiers");
    for (UINT i = 0; i < b.name.idLength; ++i) sink = sink + b.name.ids[i];
    if (b.value.asnType == ASN_OCTETSTRING) {
      const AsnOctetString& s = b.value.asnValue.string;
      if (s.length > 0 && s.stream == nullptr) Fail("string binding without bytes");
      for (UINT i = 0; i < s.length; ++i) sink = sink + s.stream[i];
    }
  }
  (void)sink;
  ztq::fuzz::ReleaseTrap(&enterprise, &bindings);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztq::fuzz::StartAgentOnce();
  StartFromRealisticSection();
  InputReader in(data, size);
  ApplyPatches(in);

  UINT traps = 0;
  while (TakeCheckedTrap()) {
    if (++traps > kEventRingCapacity) Fail("more traps than the event ring has slots");
  }
  // The ring works again: one event in, one trap out, then nothing.
  if (!SnmpExtensionNotify(1, 42)) Fail("notification refused after the drain");
  if (!TakeCheckedTrap()) Fail("the new event gave no trap");
  if (TakeCheckedTrap()) Fail("a trap beyond the new event");
  WaitForSingleObject(ztq::fuzz::TrapEvent(), 0);  // consume the wake-ups
  return 0;
}
