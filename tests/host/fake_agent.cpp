// A small extension agent for testing the service on its own: it exports the
// entry points, serves a few scalars of every value type and a small table
// under its view 1.3.6.1.4.1.FAKE_VIEW_LAST, and queues traps when poked.
//
// Build switches:
//   FAKE_VIEW_LAST         the last sub-identifier of the view
//   FAKE_END_BEYOND_VIEW   1: a GETNEXT past the last variable answers the name
//                          just beyond the view (as ztqagent does); 0: noSuchName
//   FAKE_INIT_FAILS        1: SnmpExtensionInit returns FALSE
//   FAKE_INIT_REFUSABLE    1: SnmpExtensionInit returns FALSE while the file
//                          $ZTQ_PREFIX/fake-agent-VIEW.refuse-start exists
//
// Poking: each line "SPECIFIC" of the file $ZTQ_PREFIX/fake-agent-VIEW.traps
// queues one trap; then the event "FakeAgentVIEW" is signalled (see
// fake_agent_control.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "agent/ztqagent.h"

#ifndef FAKE_VIEW_LAST
#define FAKE_VIEW_LAST 99990
#endif
#ifndef FAKE_END_BEYOND_VIEW
#define FAKE_END_BEYOND_VIEW 1
#endif
#ifndef FAKE_INIT_FAILS
#define FAKE_INIT_FAILS 0
#endif
#ifndef FAKE_INIT_REFUSABLE
#define FAKE_INIT_REFUSABLE 0
#endif

namespace {

using Ids = std::vector<UINT>;
const Ids kView = {1, 3, 6, 1, 4, 1, FAKE_VIEW_LAST};

struct Variable {
  Ids suffix;  // below the view
  BYTE type;
  long long number;
  std::string text;
  Ids object;
};

// In identifier order.
const std::vector<Variable>& Variables() {
  static const std::vector<Variable> variables = {
      {{1, 0}, ASN_INTEGER, -42, "", {}},
      {{2, 0}, ASN_OCTETSTRING, 0, "fake agent", {}},
      {{3, 0}, ASN_IPADDRESS, 0, std::string("\xC0\x00\x02\x07", 4), {}},
      {{4, 0}, ASN_COUNTER32, 4000000000LL, "", {}},
      {{5, 0}, ASN_GAUGE32, 123456, "", {}},
      {{6, 0}, ASN_TIMETICKS, 360000, "", {}},
      {{7, 0}, ASN_OBJECTIDENTIFIER, 0, "", {1, 3, 6, 1, 4, 1, FAKE_VIEW_LAST, 42}},
      {{8, 0}, ASN_COUNTER64, 0x100000002LL, "", {}},
      {{9, 0}, ASN_OPAQUE, 0, std::string("\x01\x02\x03", 3), {}},
      {{10, 0}, ASN_NULL, 0, "", {}},
      {{20, 1, 1, 1}, ASN_INTEGER, 1, "", {}},
      {{20, 1, 1, 2}, ASN_INTEGER, 2, "", {}},
      {{20, 1, 1, 3}, ASN_INTEGER, 3, "", {}},
      {{20, 1, 2, 1}, ASN_OCTETSTRING, 0, "row 1", {}},
      {{20, 1, 2, 2}, ASN_OCTETSTRING, 0, "row 2", {}},
      {{20, 1, 2, 3}, ASN_OCTETSTRING, 0, "row 3", {}},
  };
  return variables;
}

// GET of this name fails with genErr.
const Ids kFailingSuffix = {30, 0};

Ids FullName(const Ids& suffix) {
  Ids name = kView;
  name.insert(name.end(), suffix.begin(), suffix.end());
  return name;
}

Ids IdsOf(const AsnObjectIdentifier& oid) {
  if (oid.ids == nullptr) return {};
  return Ids(oid.ids, oid.ids + oid.idLength);
}

bool SetOid(AsnObjectIdentifier& oid, const Ids& ids) {
  auto* array = static_cast<UINT*>(GlobalAlloc(GPTR, ids.size() * sizeof(UINT)));
  if (array == nullptr) return false;
  std::memcpy(array, ids.data(), ids.size() * sizeof(UINT));
  oid.ids = array;
  oid.idLength = static_cast<UINT>(ids.size());
  return true;
}

void SetString(AsnOctetString& string, const std::string& bytes) {
  string.stream = nullptr;
  string.length = static_cast<UINT>(bytes.size());
  string.dynamic = TRUE;
  if (!bytes.empty()) {
    string.stream = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes.size()));
    std::memcpy(string.stream, bytes.data(), bytes.size());
  }
}

void SetValue(AsnAny& value, const Variable& variable) {
  value.asnType = variable.type;
  switch (variable.type) {
    case ASN_INTEGER:
      value.asnValue.number = static_cast<AsnInteger32>(variable.number);
      break;
    case ASN_OCTETSTRING:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      SetString(value.asnValue.string, variable.text);
      break;
    case ASN_COUNTER32:
    case ASN_GAUGE32:
    case ASN_TIMETICKS:
      value.asnValue.unsigned32 = static_cast<AsnUnsigned32>(variable.number);
      break;
    case ASN_OBJECTIDENTIFIER:
      SetOid(value.asnValue.object, variable.object);
      break;
    case ASN_COUNTER64:
      value.asnValue.counter64.QuadPart = static_cast<ULONGLONG>(variable.number);
      break;
    default:
      break;
  }
}

// Replaces the binding's name (the old one belongs to the caller's heap).
void ReplaceName(RFC1157VarBind& bind, const Ids& name) {
  if (bind.name.ids != nullptr) GlobalFree(bind.name.ids);
  SetOid(bind.name, name);
}

AsnInteger32 Answer(BYTE requestType, RFC1157VarBind& bind) {
  Ids name = IdsOf(bind.name);
  if (requestType == SNMP_PDU_GET) {
    if (name == FullName(kFailingSuffix)) return SNMP_ERRORSTATUS_GENERR;
    for (const Variable& variable : Variables()) {
      if (FullName(variable.suffix) == name) {
        SetValue(bind.value, variable);
        return SNMP_ERRORSTATUS_NOERROR;
      }
    }
    return SNMP_ERRORSTATUS_NOSUCHNAME;
  }
  if (requestType == SNMP_PDU_GETNEXT) {
    for (const Variable& variable : Variables()) {
      Ids full = FullName(variable.suffix);
      if (full > name) {
        ReplaceName(bind, full);
        SetValue(bind.value, variable);
        return SNMP_ERRORSTATUS_NOERROR;
      }
    }
    if (!FAKE_END_BEYOND_VIEW) return SNMP_ERRORSTATUS_NOSUCHNAME;
    Ids beyond = kView;
    beyond.back() += 1;
    ReplaceName(bind, beyond);
    return SNMP_ERRORSTATUS_NOERROR;
  }
  return SNMP_ERRORSTATUS_GENERR;
}

DWORD timeZero = 0;
std::deque<int> pendingTraps;
int eventStandIn = 0;

std::string TrapFile() {
  const char* prefix = std::getenv("ZTQ_PREFIX");
  return std::string(prefix != nullptr ? prefix : ".") + "/fake-agent-" + std::to_string(FAKE_VIEW_LAST) + ".traps";
}

bool StartRefused() {
  if (!FAKE_INIT_REFUSABLE) return false;
  const char* prefix = std::getenv("ZTQ_PREFIX");
  std::string file = std::string(prefix != nullptr ? prefix : ".") + "/fake-agent-" + std::to_string(FAKE_VIEW_LAST) +
                     ".refuse-start";
  std::ifstream in(file);
  return in.good();
}

// Takes the queued trap requests out of the poke file.
void CollectPokes() {
  std::string file = TrapFile();
  std::string taken = file + ".taken";
  if (std::rename(file.c_str(), taken.c_str()) != 0) return;
  std::ifstream in(taken);
  int specific = 0;
  while (in >> specific) pendingTraps.push_back(specific);
  std::remove(taken.c_str());
}

}  // namespace

extern "C" {

BOOL SNMP_FUNC_TYPE SnmpExtensionInit(DWORD timeZeroReference, HANDLE* trapEvent, AsnObjectIdentifier* supportedView) {
  static UINT viewIds[] = {1, 3, 6, 1, 4, 1, FAKE_VIEW_LAST};
  if (FAKE_INIT_FAILS || StartRefused()) {
    *trapEvent = nullptr;
    return FALSE;
  }
  timeZero = timeZeroReference;
  std::string name = "FakeAgent" + std::to_string(FAKE_VIEW_LAST);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  // Where the platform offers no events yet, a stand-in handle: the service
  // then looks at it on its timer.
  *trapEvent = event != nullptr ? event : static_cast<HANDLE>(&eventStandIn);
  // Like ztqagent, a reference to the agent's own constant.
  supportedView->ids = viewIds;
  supportedView->idLength = 7;
  return TRUE;
}

BOOL SNMP_FUNC_TYPE SnmpExtensionQuery(BYTE requestType, RFC1157VarBindList* bindings, AsnInteger32* errorStatus,
                                       AsnInteger32* errorIndex) {
  for (UINT i = 0; i < bindings->len; ++i) {
    *errorStatus = Answer(requestType, bindings->list[i]);
    if (*errorStatus != SNMP_ERRORSTATUS_NOERROR) {
      *errorIndex = static_cast<AsnInteger32>(i + 1);
      return TRUE;
    }
    *errorIndex = 0;
  }
  return TRUE;
}

BOOL SNMP_FUNC_TYPE SnmpExtensionTrap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                                      AsnInteger32* specificTrap, AsnTimeticks* timeStamp,
                                      RFC1157VarBindList* bindings) {
  if (pendingTraps.empty()) CollectPokes();
  if (pendingTraps.empty()) return FALSE;
  int specific = pendingTraps.front();
  pendingTraps.pop_front();
  SetOid(*enterprise, kView);
  *genericTrap = SNMP_GENERICTRAP_ENTERSPECIFIC;
  *specificTrap = specific;
  *timeStamp = GetTickCount() - timeZero;
  bindings->len = 2;
  bindings->list = static_cast<RFC1157VarBind*>(GlobalAlloc(GPTR, 2 * sizeof(RFC1157VarBind)));
  SetOid(bindings->list[0].name, FullName({1, 0}));
  bindings->list[0].value.asnType = ASN_INTEGER;
  bindings->list[0].value.asnValue.number = specific;
  SetOid(bindings->list[1].name, FullName({2, 0}));
  bindings->list[1].value.asnType = ASN_OCTETSTRING;
  SetString(bindings->list[1].value.asnValue.string, "trap " + std::to_string(specific));
  return TRUE;
}

BOOL SNMP_FUNC_TYPE SnmpExtensionNotify(INT, DWORD_PTR) { return FALSE; }
int ZtqGenericTrap(const char*) { return 0; }

}  // extern "C"
