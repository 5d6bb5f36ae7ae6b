// Tables whose column key, a letter, names the table and bounds its instances;
// every read is keyed by the 32-bit instance number.
#include "providers/hardware/keyed_tables.h"

#include <cstdio>

#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/hardware/record_conditions.h"
#include "providers/instance.h"

namespace {

// Record 5 lists its instances 0 to 3 whatever the column's letter.
constexpr UINT kRecord5Bound = 3;
constexpr int kSelectionOffset = 115;
constexpr int kKindOffset = 116;
constexpr int kTamperOffset = 117;
constexpr int kLabelOffset = 25;
constexpr int kLabelNumberOffset = 33;

bool ReadByte(int recordId, int offset, DWORD n, BYTE* value) {
  return ZTQReadRecord(0, recordId, offset, 1, &n, value) == 0;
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
  bool read = ZTQReadRecord(0, kMemoryModuleRecord, kLabelOffset, 4, &key, valueBuffer) == 0 &&
              ZTQReadRecord(0, kMemoryModuleRecord, kLabelNumberOffset, 1, &key, valueBuffer) == 0;
  BYTE number = valueBuffer[0];
  if (read && number != 0) {
    std::snprintf(reinterpret_cast<char*>(valueBuffer), kValueBufferSize, "1736-%u", static_cast<unsigned>(number));
  } else {
    valueBuffer[0] = 0;
  }
}

namespace {

// The "R" index column ends at the first present instance it does not select,
// even when a selected one follows (its other columns pass over it).
InstanceFound ReadKeyedIndex(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  if (!KeyedPresent(variable, n)) return kInstanceAbsent;
  if (IsColumn(variable->column, "R") && !Record5Selected(variable, n)) return kInstanceEnds;
  StoreNumber(valueBuffer, n);
  return kInstanceRead;
}

}  // namespace

UINT KeyedIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding,
                             {0, KeyedBound(variable->column), ReadKeyedIndex});
}

namespace {

// The value of a KeyedFieldHandler column once its field is in the buffer: on
// these columns source kind 5 marks a value that is the 16-bit number at the
// start of a longer read.
UINT EncodeKeyedField(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding) {
  if (variable->sourceKind != kSourceAgentValue) return EncodeValue(valueBuffer, variable, binding);
  // The 16-bit number at the start of the read, as a two-byte value encodes.
  WORD number = static_cast<WORD>(valueBuffer[0] | (valueBuffer[1] << 8));
  binding->value.asnType = variable->asnType;
  binding->value.asnValue.number = number == 0xFFFF ? -1 : static_cast<AsnInteger32>(number);
  return SNMP_ERRORSTATUS_NOERROR;
}

InstanceFound ReadKeyedField(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  DWORD key = n;
  if (!KeyedPresent(variable, n) || !ReadVariableField(variable, &key, valueBuffer)) return kInstanceAbsent;
  return kInstanceRead;
}

}  // namespace

UINT KeyedFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding,
                             {0, KeyedBound(variable->column), ReadKeyedField, nullptr, EncodeKeyedField});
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
  const char* column = variable->column;
  if (IsColumn(column, "A")) {
    Record5LabelText(valueBuffer, n);
  } else if (IsColumn(column, "j")) {
    valueBuffer[0] = Record5State(n);
  } else if (IsColumn(column, "U")) {
    valueBuffer[0] = static_cast<BYTE>(InstanceCondition5(n));
  } else if (IsColumn(column, "S")) {
    DWORD c = 0;
    valueBuffer[0] = ReadRecord5State(n, &c) ? static_cast<BYTE>(c & 0xFF) : 1;
  } else if (IsColumn(column, "T")) {
    BYTE tamper = 0;
    valueBuffer[0] = ReadByte(kMemoryModuleRecord, kTamperOffset, n, &tamper) ? tamper : 1;
  } else {
    DWORD key = n;
    if (!ReadVariableField(variable, &key, valueBuffer)) return false;
    if (IsColumn(column, "s")) valueBuffer[0] = valueBuffer[0] <= 9 ? valueBuffer[0] + 2 : 1;
  }
  return true;
}

InstanceFound ReadRecord5Field(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  if (!KeyedPresent(variable, n)) return kInstanceAbsent;
  if (IsColumn(variable->column, "R") && !Record5Selected(variable, n)) return kInstanceAbsent;
  return ComputeRecord5Field(valueBuffer, variable, n) ? kInstanceRead : kInstanceAbsent;
}

}  // namespace

UINT Record5FieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding, {0, kRecord5Bound, ReadRecord5Field});
}
