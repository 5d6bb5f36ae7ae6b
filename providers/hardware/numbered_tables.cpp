// Seven small tables whose instances are numbers in a fixed range, each value
// one field of a hardware record read with a 32-bit instance number (a pair of
// them for record 1).
#include "providers/hardware/numbered_tables.h"

#include <cctype>
#include <cstring>

#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/instance.h"

namespace {

// Highest instance number of the tables of four numbered instances.
constexpr UINT kLastInstance = 3;
constexpr DWORD kLastSlot = 3;
constexpr INT kLastSecond = 2;

constexpr int kProcessorRecord = 0;
constexpr int kSlotPairRecord = 1;
constexpr int kProbeRecord = 2;
constexpr int kVendorTextOffset = 140;
constexpr int kVendorTextLength = 81;

int ReadNumbered(const MibVariable* variable, DWORD key, BYTE* valueBuffer) {
  int result = ReadHardwareField(variable->sourceId, variable->offset, variable->length, &key, valueBuffer);
  if (result == 0) TerminateField(valueBuffer, variable->length);
  return result;
}

// Conversion codes of the processor tables, applied after the field read.
void ConvertNumbered(BYTE* valueBuffer, UINT code, UINT n) {
  switch (code) {
    case 2: valueBuffer[0] = static_cast<BYTE>(n); break;
    case 4: StoreNumber(valueBuffer, 0); break;
    case 5: ProcessorVendorCode(valueBuffer, n); break;
    case 6: valueBuffer[0] = static_cast<BYTE>(n + 1); break;
    case 7: StoreNumber(valueBuffer, 0xFFFFFFFF); break;
    case 12: valueBuffer[0] &= 0x0F; break;
    default: break;  // 0, 1 and unknown codes: the field as read
  }
}

UINT AnswerNumber(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, UINT number) {
  if (!SetAnswerIdNumber(binding, variable, number)) return SNMP_ERRORSTATUS_GENERR;
  return EncodeValue(valueBuffer, variable, binding);
}

UINT AnswerKey(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding, const BYTE* key) {
  if (!SetAnswerIdKey(binding, variable, key)) return SNMP_ERRORSTATUS_GENERR;
  return EncodeValue(valueBuffer, variable, binding);
}

void MakeKey(BYTE* key, BYTE first, BYTE second) {
  std::memset(key, kIndexKeyEmpty, kIndexKeyPositions);
  key[0] = first;
  key[1] = second;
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
    if (ZTQReadRecord(0, kSlotPairRecord, 0, 0, key, nullptr) == 0) return true;
  }
}

DWORD ProbeRecord2(UINT n) {
  DWORD key = n;
  DWORD value = 0;
  if (ZTQReadRecord(0, kProbeRecord, 0, 4, &key, &value) != 0 || value == 0) return 0;
  return value + 1;
}

UINT NumberedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  UINT n = 0;
  bool given = FindInstanceNumber(binding, variable, &n);
  if (requestType == kRequestGet) {
    if (!given || ReadNumbered(variable, n, valueBuffer) != 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    ConvertNumbered(valueBuffer, variable->cell, n);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  if (given && n > kLastInstance) return MIB_TRY_NEXT;
  for (UINT candidate = given ? n + 1 : 0; candidate <= kLastInstance; ++candidate) {
    if (ReadNumbered(variable, candidate, valueBuffer) == 0) {
      ConvertNumbered(valueBuffer, variable->cell, candidate);
      return AnswerNumber(valueBuffer, variable, binding, candidate);
    }
  }
  return MIB_TRY_NEXT;
}

namespace {

// Record 0 tells whether the slot exists; the column's own record gives the value.
bool ReadSlot(const MibVariable* variable, DWORD slot, BYTE* valueBuffer) {
  if (ZTQReadRecord(0, kProcessorRecord, 0, 0, &slot, nullptr) != 0) return false;
  return ReadNumbered(variable, slot, valueBuffer) == 0;
}

}  // namespace

// Instances s.0: a slot and a second index that is always 0.
UINT SlotTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  IndexKey key;
  if (requestType == kRequestGet) {
    BuildTableKey(binding, variable, key, false);
    if (key[1] != 0 || TableKeyLength(key) < 2) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (!ReadSlot(variable, key[0], valueBuffer)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (variable->cell == 2) valueBuffer[0] = key[0];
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
  if (variable->cell == 2) valueBuffer[0] = static_cast<BYTE>(slot);
  MakeKey(key, static_cast<BYTE>(slot), 0);
  return AnswerKey(valueBuffer, variable, binding, key);
}

namespace {

void ConvertSlotPair(BYTE* valueBuffer, UINT code, const SlotPair& pair) {
  switch (code) {
    case 1: StoreNumber(valueBuffer, pair.slot); break;
    case 2: StoreNumber(valueBuffer, static_cast<DWORD>(pair.second + 1)); break;
    case 3: StoreNumber(valueBuffer, 1); break;
    default: break;
  }
}

int ReadSlotPair(const MibVariable* variable, const SlotPair& pair, BYTE* valueBuffer) {
  DWORD key[2] = {pair.slot, static_cast<DWORD>(pair.second)};
  int result = ReadHardwareField(variable->sourceId, variable->offset, variable->length, key, valueBuffer);
  if (result == 0) TerminateField(valueBuffer, variable->length);
  return result;
}

}  // namespace

// Instances s.t with t = 1 to 3 naming record 1's pair (s, t - 1).
UINT SlotPairTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  IndexKey key;
  if (requestType == kRequestGet) {
    BuildTableKey(binding, variable, key, false);
    if (TableKeyLength(key) < 2 || key[1] == 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    SlotPair pair = {key[0], key[1] - 1};
    if (ReadSlotPair(variable, pair, valueBuffer) != 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    ConvertSlotPair(valueBuffer, variable->cell, pair);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  BuildTableKey(binding, variable, key, true);
  UINT count = CountIndexIds(binding, variable);
  SlotPair pair = {0, -1};
  if (count >= 1) pair.slot = key[0];
  if (count >= 2) pair.second = key[1] - 1;
  if (!NextSlotPair(&pair)) return MIB_TRY_NEXT;
  if (ReadSlotPair(variable, pair, valueBuffer) != 0) return MIB_TRY_NEXT;
  ConvertSlotPair(valueBuffer, variable->cell, pair);
  MakeKey(key, static_cast<BYTE>(pair.slot), static_cast<BYTE>(pair.second + 1));
  return AnswerKey(valueBuffer, variable, binding, key);
}

namespace {

constexpr UINT kLastProbeInstance = 1;

// Record 2's two instances; a value of 0 hides an instance.
UINT ProbeHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding,
                  bool answerProbe) {
  UINT n = 0;
  bool given = FindInstanceNumber(binding, variable, &n);
  if (requestType == kRequestGet) {
    DWORD probe = given ? ProbeRecord2(n) : 0;
    if (probe == 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    StoreNumber(valueBuffer, answerProbe ? probe : n);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  if (given && n >= kLastProbeInstance) return MIB_TRY_NEXT;
  for (UINT candidate = given ? n + 1 : 0; candidate <= kLastProbeInstance; ++candidate) {
    DWORD probe = ProbeRecord2(candidate);
    if (probe != 0) {
      StoreNumber(valueBuffer, answerProbe ? probe : candidate);
      return AnswerNumber(valueBuffer, variable, binding, candidate);
    }
  }
  return MIB_TRY_NEXT;
}

}  // namespace

UINT ProbeIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return ProbeHandler(valueBuffer, requestType, variable, binding, false);
}

UINT ProbeValueHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return ProbeHandler(valueBuffer, requestType, variable, binding, true);
}

namespace {

// The column key of record 35's table: "u" the instance number, "x" the field
// with its first two bytes exchanged, anything else the field.
void ConvertByColumn(BYTE* valueBuffer, const MibVariable* variable, UINT instance) {
  if (IsColumn(variable->column, "u")) {
    valueBuffer[0] = static_cast<BYTE>(instance);
  } else if (IsColumn(variable->column, "x")) {
    SwapFirstTwoBytes(valueBuffer);
  }
}

}  // namespace

// Instances 1 to 4 naming the record's internal numbers 0 to 3.
UINT OneBasedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  UINT n = 0;
  bool given = FindInstanceNumber(binding, variable, &n);
  if (requestType == kRequestGet) {
    if (!given || ReadNumbered(variable, n - 1, valueBuffer) != 0) return SNMP_ERRORSTATUS_NOSUCHNAME;
    ConvertByColumn(valueBuffer, variable, n);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  if (given && n > kLastInstance + 1) return MIB_TRY_NEXT;
  // x.n asks for the instance after n, whose internal number is n; x.0 starts at 0.
  for (UINT k = given ? n : 0; k <= kLastInstance; ++k) {
    if (ReadNumbered(variable, k, valueBuffer) == 0) {
      ConvertByColumn(valueBuffer, variable, k + 1);
      return AnswerNumber(valueBuffer, variable, binding, k + 1);
    }
  }
  return MIB_TRY_NEXT;
}

namespace {

// Record 42 answers 10 for an instance it holds nothing for, and that counts
// as an instance. The library then writes nothing, so the whole field is
// cleared before each read (at least the four bytes of a number): the value
// is 0 or the empty text, never what an earlier request left in the buffer.
bool ReadCleared(const MibVariable* variable, DWORD k, BYTE* valueBuffer) {
  int width = variable->length > 4 ? variable->length : 4;
  if (width < kValueBufferSize) std::memset(valueBuffer, 0, static_cast<size_t>(width) + 1);
  int result = ReadHardwareField(variable->sourceId, variable->offset, variable->length, &k, valueBuffer);
  if (result != 0 && result != kHciNoInstance) return false;
  TerminateField(valueBuffer, variable->length);
  return true;
}

void ConvertCleared(BYTE* valueBuffer, UINT code, UINT instance) {
  if (code == 1) StoreNumber(valueBuffer, instance);
}

}  // namespace

UINT OneBasedClearedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable,
                                 RFC1157VarBind* binding) {
  UINT n = 0;
  bool given = FindInstanceNumber(binding, variable, &n);
  if (requestType == kRequestGet) {
    if (!given || !ReadCleared(variable, n - 1, valueBuffer)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    ConvertCleared(valueBuffer, variable->cell, n);
    return EncodeValue(valueBuffer, variable, binding);
  }
  if (requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;
  if (given && n > kLastInstance) return MIB_TRY_NEXT;
  for (UINT k = given ? n : 0; k <= kLastInstance; ++k) {
    if (ReadCleared(variable, k, valueBuffer)) {
      ConvertCleared(valueBuffer, variable->cell, k + 1);
      return AnswerNumber(valueBuffer, variable, binding, k + 1);
    }
  }
  return MIB_TRY_NEXT;
}
