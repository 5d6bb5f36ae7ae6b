// Calling the agent as the SNMP service does, for every test that calls a
// handler, the dispatcher or an entry point: identifiers below the enterprise
// root, a binding whose name lives on the global heap (the agent may replace
// it), and what the agent left in it, copied out and released as the service
// would.
//
// The calls are in three sources, so that a test links only what it calls:
// agent_call.cpp (a handler; the records), agent_call_dispatch.cpp (the
// dispatcher: link ztqmib) and agent_call_entry.cpp (SnmpExtensionQuery and
// SnmpExtensionTrap: link the agent).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "mib/variable.h"

namespace ztq::test {

using Ids = std::vector<UINT>;

// "1.2.3" -> {1, 2, 3}, and back.
Ids ParseIds(const std::string& text);
std::string FormatIds(const UINT* ids, UINT length);
std::string FormatIds(const Ids& ids);
Ids ToIds(const AsnObjectIdentifier& id);
// 1.3.6.1.4.1.E followed by `below`.
Ids Private(const Ids& below);
// The identifier below 1.3.6.1.4.1.E, or "(outside)" when it is not below it.
std::string BelowEnterprise(const AsnObjectIdentifier& name);
bool StartsWith(const Ids& name, const Ids& prefix);

// One binding as the agent left it: its name and its value.
struct BindingRecord {
  Ids name;
  BYTE asnType = 0;
  LONG number = 0;          // the value of every type but the two string types
  std::vector<BYTE> bytes;  // an OCTET STRING's or IpAddress's octets
  bool dynamic = false;     // the octets were allocated for the receiver to free
  bool nullStream = false;  // a string type without an octets array

  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
  // The name below 1.3.6.1.4.1.E: as text ("(outside)" when it is not below
  // it) and as identifiers (empty then).
  std::string Below() const;
  Ids BelowIds() const;
  // The sub-identifiers behind `prefix`; empty when the name does not begin with it.
  Ids After(const Ids& prefix) const;
};

// What a call answered for one binding: its status and the binding.
struct Answer : BindingRecord {
  // A handler's or the dispatcher's status, or SnmpExtensionQuery's error
  // status (kQueryRefused when the call answered FALSE).
  UINT status = 0;
  bool sameName = true;  // the binding still holds the name array it was sent with
  bool renamed = false;  // the name is not the one sent
  // A handler call's: the sub-identifiers behind the variable's name
  // (1.3.6.1.4.1.E + its oid), when the answered name begins with it.
  bool prefixHolds = false;
  Ids index;
};
constexpr UINT kQueryRefused = 0xFFFFFFFFu;

// Copies a binding's name and value (releasing nothing).
BindingRecord ReadBinding(const RFC1157VarBind& binding);
// Frees a binding's name and the octets of a dynamic string value, as the
// service does with what the agent hands over.
void ReleaseBinding(RFC1157VarBind* binding);

// A binding named 1.3.6.1.4.1.E + `below` (or exactly `full` with FromFull),
// its value NULL; the agent's answer is freed with it.
class Binding {
 public:
  explicit Binding(const Ids& below);
  static Binding FromFull(const Ids& full);
  ~Binding();
  Binding(Binding&& other) noexcept;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  RFC1157VarBind* get() { return &binding_; }
  std::string Name() const { return BelowEnterprise(binding_.name); }
  Ids FullName() const { return ToIds(binding_.name); }
  // The binding as it is now, with the status a call answered.
  Answer Read(UINT status) const;

 private:
  Binding() = default;
  RFC1157VarBind binding_{};
  const UINT* sent_ = nullptr;
};

// A handler (the variable's own unless named) called as the dispatcher calls
// it, on `binding` with the caller's value buffer (left as the handler leaves
// it).
Answer CallHandler(MibHandler handler, MibVariable* variable, UINT requestType, Binding& binding, BYTE* valueBuffer);
Answer CallHandler(MibVariable* variable, UINT requestType, Binding& binding, BYTE* valueBuffer);

// One binding through the dispatcher, named below the enterprise root
// ({11, 2, 4} or "11.2.4") or in full; its value starts NULL.
Answer Dispatch(const Ids& below, UINT requestType);
Answer Dispatch(const std::string& below, UINT requestType);
Answer DispatchFull(const Ids& full, UINT requestType);
// The answers of a GETNEXT walk through the dispatcher from `from` (below
// the enterprise root), while they are noError and below `within`, at most
// `limit` of them.
std::vector<Answer> WalkBelow(const Ids& from, const Ids& within, int limit);

// One binding through SnmpExtensionQuery (SNMP_PDU_GET, SNMP_PDU_GETNEXT),
// in a list on the global heap as the service sends it.
Answer Query(BYTE requestType, const Ids& full);

// One trap of SnmpExtensionTrap.
struct TrapRecord {
  Ids enterprise;
  INT generic = 0;
  INT specific = 0;
  DWORD timeStamp = 0;
  std::vector<BindingRecord> bindings;
};
// One SnmpExtensionTrap call, its result copied and the agent's memory
// released as the service would; nothing when it answered FALSE.
std::optional<TrapRecord> TakeTrap();
// Every trap until SnmpExtensionTrap answers FALSE (a test failure when it
// never does).
std::vector<TrapRecord> DrainTraps();
// Releases what SnmpExtensionTrap handed over.
void ReleaseTrap(AsnObjectIdentifier* enterprise, RFC1157VarBindList* bindings);

}  // namespace ztq::test
