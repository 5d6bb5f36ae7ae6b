// Seven small tables whose instances are numbers in a fixed range, each value
// one field of a hardware record read with a 32-bit instance number (a pair of
// them for record 1).
#include "providers/hardware/numbered_tables.h"

#include <cctype>
#include <cstring>

#include "maker/hci_records.h"
#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/instance.h"

namespace {

// Highest instance number of the tables of four numbered instances.
constexpr UINT kLastInstance = 3;
constexpr DWORD kLastSlot = 3;
constexpr INT kLastSecond = 2;

constexpr int kVendorTextOffset = 140;
constexpr int kVendorTextLength = 81;

void ConvertNumbered(BYTE* valueBuffer, UINT code, UINT n) {
  switch (code) {
    case kNumberedInstance: valueBuffer[0] = static_cast<BYTE>(n); break;
    case kNumberedZero: StoreNumber(valueBuffer, 0); break;
    case kNumberedVendorCode: ProcessorVendorCode(valueBuffer, n); break;
    case kNumberedInstancePlusOne: valueBuffer[0] = static_cast<BYTE>(n + 1); break;
    case kNumberedAllOnes: StoreNumber(valueBuffer, 0xFFFFFFFF); break;
    case kNumberedLowNibble: valueBuffer[0] &= 0x0F; break;
    default: break;  // kNumberedAsRead, kNumberedField and unknown codes: the field as read
  }
}

InstanceFound ReadNumbered(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  DWORD key = n;
  if (!ReadVariableField(variable, &key, valueBuffer)) return kInstanceAbsent;
  ConvertNumbered(valueBuffer, variable->cell, n);
  return kInstanceRead;
}

}  // namespace

// When the vendor text cannot be read the text counts as empty and the code
// is 1 ("other"): the processor exists (its column's own field was read), only
// its vendor is unknown.
void ProcessorVendorCode(BYTE* valueBuffer, UINT n) {
  char text[kVendorTextLength + 1] = {};
  DWORD key = n;
  if (ReadHardwareField(kProcessorRecord, kVendorTextOffset, kVendorTextLength, &key, valueBuffer) == 0) {
    for (int i = 0; i < kVendorTextLength && valueBuffer[i] != 0; ++i) {
      text[i] = static_cast<char>(std::toupper(valueBuffer[i]));
    }
  }
  static const struct {
    const char* name;
    DWORD code;
  } vendors[] = {
      {"INTEL", kVendorIntel}, {"AMD", kVendorAmdOrCyrix},    {"CYRIX", kVendorAmdOrCyrix},
      {"TI ", kVendorTiOrNexgen}, {"NEXGEN ", kVendorTiOrNexgen},
  };
  DWORD code = kVendorOther;
  for (const auto& vendor : vendors) {
    if (std::strstr(text, vendor.name) != nullptr) {
      code = vendor.code;
      break;
    }
  }
  StoreNumber(valueBuffer, code);
}

bool NextSlotPair(SlotPair* pair) {
  for (;;) {
    pair->second += 1;
    if (pair->second > kLastSecond) {
      pair->slot += 1;
      pair->second = 0;
    }
    if (pair->slot > kLastSlot) return false;
    DWORD key[2] = {pair->slot, static_cast<DWORD>(pair->second)};
    if (ZTQReadRecord(0, kCacheRecord, 0, 0, key, nullptr) == 0) return true;
  }
}

DWORD ProbeRecord2(UINT n) {
  DWORD key = n;
  DWORD value = 0;
  if (ZTQReadRecord(0, kProbeRecord, 0, 4, &key, &value) != 0 || value == 0) return 0;
  return value + 1;
}

UINT NumberedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding, {0, kLastInstance, ReadNumbered});
}

namespace {

// Record 0 tells whether the slot exists; the column's own record gives the value.
bool ReadSlot(const MibVariable* variable, DWORD slot, BYTE* valueBuffer) {
  if (ZTQReadRecord(0, kProcessorRecord, 0, 0, &slot, nullptr) != 0) return false;
  return ReadVariableField(variable, &slot, valueBuffer);
}

}  // namespace

// Instances s.0: a slot and a second index that is always 0.
UINT SlotTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  IndexKey key;
  if (requestType == kRequestGet) {
    BuildTableKey(binding, variable, key, false);
    if (key[1] != 0 || TableKeyLength(key) < 2) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (!ReadSlot(variable, key[0], valueBuffer)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (variable->cell == kSlotNumber) valueBuffer[0] = key[0];
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  BuildTableKey(binding, variable, key, true);
  UINT count = CountIndexIds(binding, variable);
  // x.s asks for s.0 itself, x.s.t for the slot after s. Only this one
  // candidate is tried: the first absent slot ends the table.
  UINT slot = count == 0 ? 0 : count == 1 ? key[0] : key[0] + 1u;
  if (slot > kLastSlot) return MIB_TRY_NEXT;
  if (!ReadSlot(variable, slot, valueBuffer)) return MIB_TRY_NEXT;
  if (variable->cell == kSlotNumber) valueBuffer[0] = static_cast<BYTE>(slot);
  MakeTwoPositionKey(key, static_cast<BYTE>(slot), 0);
  return AnswerAtKey(valueBuffer, variable, binding, key);
}

namespace {

void ConvertSlotPair(BYTE* valueBuffer, UINT code, const SlotPair& pair) {
  switch (code) {
    case kPairSlot: StoreNumber(valueBuffer, pair.slot); break;
    case kPairSecondIndex: StoreNumber(valueBuffer, static_cast<DWORD>(pair.second + 1)); break;
    case kPairOne: StoreNumber(valueBuffer, 1); break;
    default: break;
  }
}

bool ReadSlotPair(const MibVariable* variable, const SlotPair& pair, BYTE* valueBuffer) {
  DWORD key[2] = {pair.slot, static_cast<DWORD>(pair.second)};
  if (!ReadVariableField(variable, key, valueBuffer)) return false;
  ConvertSlotPair(valueBuffer, variable->cell, pair);
  return true;
}

}  // namespace

// Instances s.t with t = 1 to 3 naming record 1's pair (s, t - 1).
UINT SlotPairTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  IndexKey key;
  if (requestType == kRequestGet) {
    BuildTableKey(binding, variable, key, false);
    if (TableKeyLength(key) < 2 || key[1] == 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    SlotPair pair = {key[0], key[1] - 1};
    if (!ReadSlotPair(variable, pair, valueBuffer)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  BuildTableKey(binding, variable, key, true);
  UINT count = CountIndexIds(binding, variable);
  SlotPair pair = {0, -1};
  if (count >= 1) pair.slot = key[0];
  if (count >= 2) pair.second = key[1] - 1;
  if (!NextSlotPair(&pair)) return MIB_TRY_NEXT;
  if (!ReadSlotPair(variable, pair, valueBuffer)) return MIB_TRY_NEXT;
  MakeTwoPositionKey(key, static_cast<BYTE>(pair.slot), static_cast<BYTE>(pair.second + 1));
  return AnswerAtKey(valueBuffer, variable, binding, key);
}

namespace {

// Record 2's two instances; a value of 0 hides an instance.
constexpr UINT kLastProbeInstance = 1;

InstanceFound ReadProbeIndex(BYTE* valueBuffer, MibVariable*, UINT n) {
  if (ProbeRecord2(n) == 0) return kInstanceAbsent;
  StoreNumber(valueBuffer, n);
  return kInstanceRead;
}

InstanceFound ReadProbeValue(BYTE* valueBuffer, MibVariable*, UINT n) {
  DWORD probe = ProbeRecord2(n);
  if (probe == 0) return kInstanceAbsent;
  StoreNumber(valueBuffer, probe);
  return kInstanceRead;
}

}  // namespace

UINT ProbeIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding, {0, kLastProbeInstance, ReadProbeIndex});
}

UINT ProbeValueHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding, {0, kLastProbeInstance, ReadProbeValue});
}

namespace {

// Instances 1 to 4 of records 35 and 42 name the records' internal numbers 0 to 3.
constexpr UINT kFirstOneBased = 1;
constexpr UINT kLastOneBased = kLastInstance + 1;

// The column key of record 35's table: "u" the instance number, "x" the field
// with its first two bytes exchanged, anything else the field.
InstanceFound ReadOneBased(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  DWORD key = n - 1;
  if (!ReadVariableField(variable, &key, valueBuffer)) return kInstanceAbsent;
  if (IsColumn(variable->column, "u")) {
    valueBuffer[0] = static_cast<BYTE>(n);
  } else if (IsColumn(variable->column, "x")) {
    SwapFirstTwoBytes(valueBuffer);
  }
  return kInstanceRead;
}

// Record 42 answers 10 for an instance it holds nothing for, and that counts
// as an instance. The library then writes nothing, so the whole field is
// cleared before each read (at least the four bytes of a number): the value
// is 0 or the empty text, never what an earlier request left in the buffer.
InstanceFound ReadOneBasedCleared(BYTE* valueBuffer, MibVariable* variable, UINT n) {
  DWORD key = n - 1;
  int width = variable->length > 4 ? variable->length : 4;
  if (width < kValueBufferSize) std::memset(valueBuffer, 0, static_cast<size_t>(width) + 1);
  int result = ReadHardwareField(variable->sourceId, variable->offset, variable->length, &key, valueBuffer);
  if (result != 0 && result != kHciNoInstance) return kInstanceAbsent;
  TerminateField(valueBuffer, variable->length);
  if (variable->cell == kClearedInstance) StoreNumber(valueBuffer, n);
  return kInstanceRead;
}

}  // namespace

UINT OneBasedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding, {kFirstOneBased, kLastOneBased, ReadOneBased});
}

UINT OneBasedClearedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable,
                                 RFC1157VarBind* binding) {
  return AnswerNumberedTable(valueBuffer, requestType, variable, binding,
                             {kFirstOneBased, kLastOneBased, ReadOneBasedCleared});
}
