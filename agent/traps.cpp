// Trap construction: each call turns the oldest queued event into one
// enterprise-specific trap with its variable bindings.
#include <iterator>

#include "agent/agent_state.h"
#include "agent/event_types.h"
#include "agent/events.h"
#include "agent/ztqagent.h"
#include "common/util.h"
#include "maker/hci_records.h"
#include "maker/ztqhci.h"
#include "mib/variable.h"

namespace {

// What a binding carries, one kind per row of kBindingKinds.
enum BindingKind : BYTE {
  kComputerName,
  kAgentState,
  kShiftedIndex,
  kConstantTwo,
  kDriveStatus,
  kLowWordA,
  kLowWordB,
  kTextA,
  kTextB,
  kIndexA,
  kRecord35Text,
  kRecord0Number,
  kIndexB,
  kRecord42Text1,
  kRecord42Text2,
  kIndexC,
  kBindingKindCount,
};

// The instance sub-identifiers that follow a kind's fixed suffix.
enum InstanceForm : BYTE {
  kNoInstance,        // the suffix alone
  kParameter,         // p
  kParameterBytes,    // b1, b2, b3
  kParameterPlusOne,  // p + 1
};

// How the value is formed.
enum ValueForm : BYTE {
  kValueComputerName,
  kValueAgentState,
  kValueShiftedParameter,  // p >> 26 with its sign
  kValueTwo,
  kValueLowByte,           // b0
  kValueLowWord,           // p AND 0xFFFF
  kValueQueuedText,        // the oldest text of the text ring
  kValueParameterPlusOne,  // p + 1
  kValueHardwareText,      // a zero-terminated text of a hardware record
  kValueHardwareNumber,    // a 32-bit number of a hardware record
};

constexpr int kMaxSuffixLength = 7;  // low word B: 2.2.8.2.1.1.0

struct BindingKindInfo {
  UINT suffix[kMaxSuffixLength];  // below 1.3.6.1.4.1.E
  BYTE suffixLength;
  InstanceForm instance;
  ValueForm value;
  int recordId;  // hardware-read kinds: record, byte offset and width
  int offset;
  int length;
};

// Indexed by BindingKind. The computer name's identifier is sysName.0, not a
// suffix of the enterprise.
constexpr BindingKindInfo kBindingKinds[] = {
    {{}, 0, kNoInstance, kValueComputerName, 0, 0, 0},
    {{11, 2, 11, 1}, 4, kNoInstance, kValueAgentState, 0, 0, 0},
    {{14, 2, 2, 1, 1, 1}, 6, kParameter, kValueShiftedParameter, 0, 0, 0},
    {{6, 2, 6, 2}, 4, kNoInstance, kValueTwo, 0, 0, 0},
    {{5, 2, 4, 1, 1, 9}, 6, kParameterBytes, kValueLowByte, 0, 0, 0},
    {{2, 2, 4, 14, 0}, 5, kNoInstance, kValueLowWord, 0, 0, 0},
    {{2, 2, 8, 2, 1, 1, 0}, 7, kNoInstance, kValueLowWord, 0, 0, 0},
    {{2, 2, 4, 16}, 4, kNoInstance, kValueQueuedText, 0, 0, 0},
    {{11, 2, 8, 1}, 4, kNoInstance, kValueQueuedText, 0, 0, 0},
    {{2, 2, 10, 2, 1, 1}, 6, kParameterPlusOne, kValueParameterPlusOne, 0, 0, 0},
    {{2, 2, 10, 2, 1, 3}, 6, kParameterPlusOne, kValueHardwareText, kDriveBayRecord, 47, 16},
    {{1, 2, 2, 1, 1, 2}, 6, kParameterPlusOne, kValueHardwareNumber, kProcessorRecord, 6, 4},
    {{1, 2, 2, 1, 1, 9}, 6, kParameterPlusOne, kValueParameterPlusOne, 0, 0, 0},
    {{1, 2, 14, 1, 1, 10}, 6, kParameterPlusOne, kValueHardwareText, kEventRecord, 0, 80},
    {{1, 2, 14, 1, 1, 11}, 6, kParameterPlusOne, kValueHardwareText, kEventRecord, 80, 80},
    {{1, 2, 14, 1, 1, 1}, 6, kParameterPlusOne, kValueParameterPlusOne, 0, 0, 0},
};
static_assert(std::size(kBindingKinds) == kBindingKindCount, "one row of kBindingKinds per BindingKind");

constexpr int kMaxFurtherBindings = 3;

struct TrapEvent {
  INT eventType;
  INT specificTrap;
  BYTE furtherCount;
  BindingKind further[kMaxFurtherBindings];
};

// Every trap starts with the computer name and the agent state; these follow.
constexpr TrapEvent kTrapEvents[] = {
    {0, 14002, 1, {kShiftedIndex}},
    {1, 14001, 1, {kShiftedIndex}},
    {2, 6019, 0, {}},
    {3, 6018, 1, {kConstantTwo}},
    {5, 2001, 0, {}},
    {6, 5006, 1, {kDriveStatus}},
    {7, 2006, 1, {kLowWordA}},
    {8, 2005, 1, {kLowWordA}},
    {9, 2002, 1, {kLowWordB}},
    {10, 2003, 1, {kLowWordB}},
    {11, 2004, 1, {kLowWordB}},
    {kEventTypeText, 2007, 1, {kTextA}},
    {15, 1001, 2, {kRecord0Number, kIndexB}},
    {16, 14003, 1, {kShiftedIndex}},
    {18, 2012, 2, {kIndexA, kRecord35Text}},
    {20, 2011, 2, {kIndexA, kRecord35Text}},
    {21, 1004, 1, {kIndexC}},
    {22, 1002, 3, {kRecord42Text1, kRecord42Text2, kIndexC}},
    {23, 1003, 3, {kRecord42Text1, kRecord42Text2, kIndexC}},
    {24, 2013, 2, {kIndexA, kRecord35Text}},
    {kEventTypeGenericText, 11003, 1, {kTextB}},
};

constexpr int kLeadingBindings = 2;
constexpr int kMaxBindings = kLeadingBindings + kMaxFurtherBindings;
constexpr int kWidestHardwareText = 80;

// What BuildBindings and SetHardwareText rely on, checked over both tables.
constexpr bool EventRowsFit() {
  for (const TrapEvent& row : kTrapEvents) {
    if (row.furtherCount > kMaxFurtherBindings) return false;
    for (int k = 0; k < row.furtherCount; ++k)
      if (row.further[k] >= kBindingKindCount) return false;
  }
  return true;
}
constexpr bool KindRowsFit() {
  for (const BindingKindInfo& kind : kBindingKinds) {
    if (kind.suffixLength > kMaxSuffixLength) return false;
    if (kind.value == kValueHardwareText && (kind.length < 0 || kind.length > kWidestHardwareText)) return false;
    if (kind.value == kValueHardwareNumber && (kind.length < 0 || kind.length > 4)) return false;
  }
  return true;
}
static_assert(EventRowsFit(), "a trap event names at most three further bindings, each a BindingKind");
static_assert(KindRowsFit(), "suffixes and hardware texts fit the buffers they are built in");

UINT sysNameIds[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const AsnObjectIdentifier kSysName = {sizeof(sysNameIds) / sizeof(sysNameIds[0]), sysNameIds};

const TrapEvent* FindTrapEvent(INT eventType) {
  for (const TrapEvent& row : kTrapEvents) {
    if (row.eventType == eventType) return &row;
  }
  return nullptr;
}

bool BuildIdentifier(const BindingKindInfo& kind, BindingKind which, DWORD p, AsnObjectIdentifier* name) {
  if (which == kComputerName) return OidCopy(name, &kSysName) == 1;
  UINT suffix[kMaxSuffixLength + 3];
  UINT length = 0;
  for (; length < kind.suffixLength; ++length) suffix[length] = kind.suffix[length];
  switch (kind.instance) {
    case kNoInstance:
      break;
    case kParameter:
      suffix[length++] = p;
      break;
    case kParameterBytes:
      suffix[length++] = (p >> 8) & 0xFF;
      suffix[length++] = (p >> 16) & 0xFF;
      suffix[length++] = (p >> 24) & 0xFF;
      break;
    case kParameterPlusOne:
      suffix[length++] = p + 1;
      break;
  }
  const AsnObjectIdentifier tail = {length, suffix};
  if (OidCopy(name, &EnterprisePrefix) != 1) return false;
  if (OidAppend(name, &tail) != 1) {
    GlobalFree(name->ids);
    *name = {};
    return false;
  }
  return true;
}

void SetInteger(AsnAny* value, INT number) {
  value->asnType = ASN_INTEGER;
  value->asnValue.number = number;
}

// An OCTET STRING owning a new zero-filled copy of `bytes`; an empty value
// has length 0 and no stream.
bool SetOctets(AsnAny* value, const BYTE* bytes, UINT length) {
  value->asnType = ASN_OCTETSTRING;
  value->asnValue.string.dynamic = TRUE;
  value->asnValue.string.length = 0;
  value->asnValue.string.stream = nullptr;
  if (length == 0) return true;
  auto* stream = static_cast<BYTE*>(GlobalAlloc(GPTR, length));
  if (stream == nullptr) return false;
  for (UINT k = 0; k < length; ++k) stream[k] = bytes[k];
  value->asnValue.string.stream = stream;
  value->asnValue.string.length = length;
  return true;
}

// A hardware text field. On success the value is the text with its zero
// byte; a field that holds no zero within its width is sent as the field's
// bytes alone, never more. A failed read gives an empty value.
bool SetHardwareText(AsnAny* value, const BindingKindInfo& kind, DWORD p) {
  BYTE field[kWidestHardwareText] = {};
  UINT length = 0;
  if (ZTQReadRecord(0, kind.recordId, kind.offset, kind.length, &p, field) == 0) {
    while (length < static_cast<UINT>(kind.length) && field[length] != 0) ++length;
    if (length < static_cast<UINT>(kind.length)) ++length;  // the zero byte travels too
  }
  return SetOctets(value, field, length);
}

bool BuildValue(const BindingKindInfo& kind, DWORD p, AsnAny* value) {
  switch (kind.value) {
    case kValueComputerName: {
      DWORD length = computerNameLength < kComputerNameSize ? computerNameLength : kComputerNameSize;
      return SetOctets(value, reinterpret_cast<const BYTE*>(computerName), length);
    }
    case kValueAgentState:
      SetInteger(value, agentState);
      return true;
    case kValueShiftedParameter:
      SetInteger(value, static_cast<INT>(p) >> 26);
      return true;
    case kValueTwo:
      SetInteger(value, 2);
      return true;
    case kValueLowByte:
      SetInteger(value, static_cast<INT>(p & 0xFF));
      return true;
    case kValueLowWord:
      SetInteger(value, static_cast<INT>(p & 0xFFFF));
      return true;
    case kValueQueuedText: {
      // p is the tag of the event's text, 0 when the text found no room: then
      // the value is empty and the ring is left for later events.
      BYTE text[kTextSlotSize];
      DWORD length = p != 0 ? DequeueText(text, sizeof(text), p) : 0;
      return SetOctets(value, text, length);
    }
    case kValueParameterPlusOne:
      SetInteger(value, static_cast<INT>(p + 1));
      return true;
    case kValueHardwareText:
      return SetHardwareText(value, kind, p);
    case kValueHardwareNumber: {
      DWORD number = 0;  // the read's result is not looked at: 0 unless it wrote
      ZTQReadRecord(0, kind.recordId, kind.offset, kind.length, &p, &number);
      SetInteger(value, static_cast<INT>(number));
      return true;
    }
  }
  return false;
}

void ReleaseBinding(RFC1157VarBind* binding) {
  if (binding->name.ids != nullptr) GlobalFree(binding->name.ids);
  if (binding->value.asnType == ASN_OCTETSTRING && binding->value.asnValue.string.stream != nullptr) {
    GlobalFree(binding->value.asnValue.string.stream);
  }
}

// Builds the bindings of `row` into `bindings`. On failure everything built
// is released, and the text of a text event that has not been taken yet is
// taken and dropped so that later text events still find their own texts.
bool BuildBindings(const TrapEvent& row, DWORD p, RFC1157VarBindList* bindings) {
  bool textTaken = !IsTextEventType(row.eventType) || p == 0;
  UINT total = kLeadingBindings + row.furtherCount;
  auto* list = static_cast<RFC1157VarBind*>(GlobalAlloc(GPTR, total * sizeof(RFC1157VarBind)));
  if (list == nullptr) {
    if (!textTaken) DequeueText(nullptr, 0, p);
    return false;
  }
  BindingKind kinds[kMaxBindings] = {kComputerName, kAgentState};
  for (int k = 0; k < row.furtherCount; ++k) kinds[kLeadingBindings + k] = row.further[k];

  UINT built = 0;
  bool ok = true;
  for (; built < total && ok; ++built) {
    const BindingKindInfo& kind = kBindingKinds[kinds[built]];
    ok = BuildIdentifier(kind, kinds[built], p, &list[built].name);
    if (ok && kind.value == kValueQueuedText) textTaken = true;
    ok = ok && BuildValue(kind, p, &list[built].value);
  }
  if (!ok) {
    for (UINT k = 0; k < built; ++k) ReleaseBinding(&list[k]);
    GlobalFree(list);
    if (!textTaken) DequeueText(nullptr, 0, p);
    return false;
  }
  bindings->list = list;
  bindings->len = total;
  return true;
}

// The trap clock: milliseconds on a 64-bit count that never wraps,
// GetTickCount64 of "kernel32.dll", looked up at each use as a system that
// predates it may lack it. Without it the 32-bit tick count is carried into
// 64 bits here, which holds while the service takes a trap or starts up at
// least once in every 49.7 days.
ULONGLONG trapTimeZero = 0;
DWORD lastTicks = 0;
ULONGLONG carriedTicks = 0;

ULONGLONG MillisecondsNow() {
  using TickCount64 = ULONGLONG(WINAPI*)(void);
  ULONGLONG now = 0;
  bool found = false;
  if (HMODULE kernel = LoadLibraryA("kernel32.dll")) {
    auto call = reinterpret_cast<TickCount64>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetTickCount64")));
    if (call != nullptr) {
      now = call();
      found = true;
    }
    FreeLibrary(kernel);
  }
  if (found) return now;
  DWORD ticks = GetTickCount();
  carriedTicks += static_cast<DWORD>(ticks - lastTicks);
  lastTicks = ticks;
  return carriedTicks;
}

// SNMP TimeTicks count hundredths of a second: the hundredths since the
// service's time zero, modulo 2^32 as sysUpTime counts them (they wrap after
// 497 days, not when the millisecond count passes 2^32).
AsnTimeticks TrapTimeStamp(ULONGLONG now, ULONGLONG timeZero) {
  return static_cast<AsnTimeticks>((now - timeZero) / 10);
}

}  // namespace

void FixTrapTimeZero(DWORD timeZero) {
  ULONGLONG now = MillisecondsNow();
  trapTimeZero = now - static_cast<DWORD>(static_cast<DWORD>(now) - timeZero);
}

// When memory runs out part-way, the trap is abandoned: what was built is
// released, a text event's text is taken from its ring all the same (so later
// text events keep theirs), a diagnostic is written, the outputs stay
// untouched and the call answers FALSE with ERROR_NOT_ENOUGH_MEMORY as the
// thread's last error (the event has left the ring; later events may still be
// queued). FALSE for no event leaves ERROR_SUCCESS; FALSE for a ring mutex not
// obtained leaves its failure code, so that the service knows to drain again.
// An event type that no trap is made of (only a corrupted section can hold
// one) is dropped and the next event is taken.
extern "C" BOOL SNMP_FUNC_TYPE SnmpExtensionTrap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                                                 AsnInteger32* specificTrap, AsnTimeticks* timeStamp,
                                                 RFC1157VarBindList* bindings) {
  INT eventType = 0;
  DWORD parameter = 0;
  const TrapEvent* row = nullptr;
  while (row == nullptr) {
    if (!DequeueEvent(&eventType, &parameter)) return FALSE;
    row = FindTrapEvent(eventType);
    if (row == nullptr) WriteDiagnostic(1, "Queued event of unknown type %d dropped\n", eventType);
  }

  AsnObjectIdentifier trapEnterprise = {};
  RFC1157VarBindList trapBindings = {};
  if (OidCopy(&trapEnterprise, &EnterprisePrefix) != 1) {
    if (IsTextEventType(eventType) && parameter != 0) DequeueText(nullptr, 0, parameter);
    WriteDiagnostic(1, "Out of memory building the trap of event %d\n", eventType);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!BuildBindings(*row, parameter, &trapBindings)) {
    GlobalFree(trapEnterprise.ids);
    WriteDiagnostic(1, "Out of memory building the trap of event %d\n", eventType);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }

  *enterprise = trapEnterprise;
  *genericTrap = SNMP_GENERICTRAP_ENTERSPECIFIC;
  *specificTrap = row->specificTrap;
  *timeStamp = TrapTimeStamp(MillisecondsNow(), trapTimeZero);
  *bindings = trapBindings;
  return TRUE;
}
