// Tables whose column key, a letter, names the table and bounds its instances;
// every read is keyed by the 32-bit instance number.
#include "providers/hardware/keyed_tables.h"

#include <cstdio>
#include <cstring>

#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/instance.h"
#include "providers/system/instance_condition.h"

namespace {

// Record 5 lists its instances 0 to 3 whatever the column's letter.
constexpr UINT kRecord5Bound = 3;
constexpr int kSelectionOffset = 115;
constexpr int kKindOffset = 116;
constexpr int kTamperOffset = 117;
constexpr int kLabelOffset = 25;
constexpr int kLabelNumberOffset = 33;
// sourceKind of a column whose value is the 16-bit number at the start of a longer read.
constexpr BYTE kLeadingNumberKind = 5;

bool ReadByte(int recordId, int offset, DWORD n, BYTE* value) {
  return ZTQReadRecord(0, recordId, offset, 1, &n, value) == 0;
}

int ReadKeyedField(const MibVariable* variable, DWORD n, BYTE* valueBuffer) {
  int result = ReadHardwareField(variable->sourceId, variable->offset, variable->length, &n, valueBuffer);
  if (result == 0) TerminateField(valueBuffer, variable->length);
  return result;
}

UINT AnswerNumber(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, UINT number) {
  if (!SetAnswerIdNumber(binding, variable, number)) return SNMP_ERRORSTATUS_GENERR;
  return EncodeValue(valueBuffer, variable, binding);
}

// The first instance a GETNEXT tries, or false when the request is already at
// or past the table's bound.
bool FirstCandidate(const RFC1157VarBind* binding, const MibVariable* variable, UINT bound, UINT* candidate) {
  UINT n = 0;
  if (!FindInstanceNumber(binding, variable, &n)) {
    *candidate = 0;
    return true;
  }
  if (n >= bound) return false;
  *candidate = n + 1;
  return true;
}

}  // namespace

// Letters other than the four table letters do not occur on these columns;
// they get the common bound of 3.
UINT KeyedBound(const char* letter) { return IsColumn(letter, "F") ? 2 : 3; }

bool KeyedPresent(const MibVariable* variable, UINT n) {
  DWORD key = n;
  BYTE head[4] = {};
  return ZTQReadRecord(0, variable->sourceId, 0, 4, &key, head) == 0 && head[0] != 0;
}

bool Record5Selected(const MibVariable* variable, UINT n) {
  BYTE selection = 0;
  BYTE kind = 0;
  if (!ReadByte(variable->sourceId, kSelectionOffset, n, &selection)) return false;
  if (!ReadByte(variable->sourceId, kKindOffset, n, &kind)) return false;
  return selection == 0 && kind == 1;
}

void Record5LabelText(BYTE* valueBuffer, UINT n) {
  DWORD key = n;
  bool read = ZTQReadRecord(0, kRecord5, kLabelOffset, 4, &key, valueBuffer) == 0 &&
              ZTQReadRecord(0, kRecord5, kLabelNumberOffset, 1, &key, valueBuffer) == 0;
  BYTE number = valueBuffer[0];
  if (read && number != 0) {
    std::snprintf(reinterpret_cast<char*>(valueBuffer), kValueBufferSize, "1736-%u", static_cast<unsigned>(number));
  } else {
    valueBuffer[0] = 0;
  }
}

UINT KeyedIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  bool selects = IsColumn(variable->column, "R");
  if (requestType == kRequestGet) {
    UINT n = 0;
    if (!FindInstanceNumber(binding, variable, &n) || !KeyedPresent(variable, n)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (selects && !Record5Selected(variable, n)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    StoreNumber(valueBuffer, n);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  UINT bound = KeyedBound(variable->column);
  UINT candidate = 0;
  if (!FirstCandidate(binding, variable, bound, &candidate)) return MIB_TRY_NEXT;
  for (; candidate <= bound; ++candidate) {
    if (!KeyedPresent(variable, candidate)) continue;
    // The "R" index column ends at the first present instance it does not
    // select, even when a selected one follows (its other columns pass over it).
    if (selects && !Record5Selected(variable, candidate)) return MIB_TRY_NEXT;
    StoreNumber(valueBuffer, candidate);
    return AnswerNumber(valueBuffer, variable, binding, candidate);
  }
  return MIB_TRY_NEXT;
}

namespace {

// The value of a KeyedFieldHandler column once its field is in the buffer.
UINT EncodeKeyedField(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding) {
  if (variable->sourceKind != kLeadingNumberKind) return EncodeValue(valueBuffer, variable, binding);
  // The 16-bit number at the start of the read, as a two-byte value encodes.
  WORD number = static_cast<WORD>(valueBuffer[0] | (valueBuffer[1] << 8));
  binding->value.asnType = variable->asnType;
  binding->value.asnValue.number = number == 0xFFFF ? -1 : static_cast<AsnInteger32>(number);
  return SNMP_ERRORSTATUS_NOERROR;
}

}  // namespace

UINT KeyedFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  if (requestType == kRequestGet) {
    UINT n = 0;
    if (!FindInstanceNumber(binding, variable, &n) || !KeyedPresent(variable, n)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (ReadKeyedField(variable, n, valueBuffer) != 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    return EncodeKeyedField(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  UINT bound = KeyedBound(variable->column);
  UINT candidate = 0;
  if (!FirstCandidate(binding, variable, bound, &candidate)) return MIB_TRY_NEXT;
  for (; candidate <= bound; ++candidate) {
    if (!KeyedPresent(variable, candidate) || ReadKeyedField(variable, candidate, valueBuffer) != 0) continue;
    if (!SetAnswerIdNumber(binding, variable, candidate)) return SNMP_ERRORSTATUS_GENERR;
    return EncodeKeyedField(valueBuffer, variable, binding);
  }
  return MIB_TRY_NEXT;
}

namespace {

// The record-5 state of "j": c = 4 counts as 2 here, where the condition of
// "U" counts it as 3.
BYTE Record5State(UINT n) {
  DWORD c = 0;
  if (!ReadRecord5State(n, &c)) return 1;
  switch (c) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
  }
}

// Fills the buffer with the value of instance n of a record-5 column; false
// only when the field read of an ordinary column fails.
bool ComputeRecord5Field(BYTE* valueBuffer, const MibVariable* variable, UINT n) {
  if (IsColumn(variable->column, "A")) {
    Record5LabelText(valueBuffer, n);
  } else if (IsColumn(variable->column, "j")) {
    valueBuffer[0] = Record5State(n);
  } else if (IsColumn(variable->column, "U")) {
    valueBuffer[0] = static_cast<BYTE>(InstanceCondition5(n));
  } else if (IsColumn(variable->column, "S")) {
    DWORD c = 0;
    valueBuffer[0] = ReadRecord5State(n, &c) ? static_cast<BYTE>(c & 0xFF) : 1;
  } else if (IsColumn(variable->column, "T")) {
    BYTE tamper = 0;
    valueBuffer[0] = ReadByte(kRecord5, kTamperOffset, n, &tamper) ? tamper : 1;
  } else {
    if (ReadKeyedField(variable, n, valueBuffer) != 0) return false;
    if (IsColumn(variable->column, "s")) valueBuffer[0] = valueBuffer[0] <= 9 ? valueBuffer[0] + 2 : 1;
  }
  return true;
}

bool Record5Listed(const MibVariable* variable, UINT n) {
  if (!KeyedPresent(variable, n)) return false;
  return !IsColumn(variable->column, "R") || Record5Selected(variable, n);
}

}  // namespace

UINT Record5FieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  if (requestType == kRequestGet) {
    UINT n = 0;
    if (!FindInstanceNumber(binding, variable, &n) || !Record5Listed(variable, n)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (!ComputeRecord5Field(valueBuffer, variable, n)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  UINT candidate = 0;
  if (!FirstCandidate(binding, variable, kRecord5Bound, &candidate)) return MIB_TRY_NEXT;
  for (; candidate <= kRecord5Bound; ++candidate) {
    if (!Record5Listed(variable, candidate) || !ComputeRecord5Field(valueBuffer, variable, candidate)) continue;
    return AnswerNumber(valueBuffer, variable, binding, candidate);
  }
  return MIB_TRY_NEXT;
}
