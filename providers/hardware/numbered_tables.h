// The hardware tables of numbered instances: processors, slots, slot pairs,
// record 2, records 35 and 42.
#pragma once

#include "mib/variable.h"

UINT NumberedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT SlotTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT SlotPairTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ProbeIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ProbeValueHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT OneBasedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT OneBasedClearedTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// Conversion codes in the variable's cell, applied after the field read (a
// conversion of the first byte leaves the other bytes as read). Of
// NumberedTableHandler:
enum NumberedConversion : UINT {
  kNumberedAsRead = 0,
  kNumberedField = 1,             // the field as read, too
  kNumberedInstance = 2,          // first byte := the instance number
  kNumberedZero = 4,              // 32-bit value := 0
  kNumberedVendorCode = 5,        // 32-bit value := ProcessorVendorCode of the instance
  kNumberedInstancePlusOne = 6,   // first byte := the instance number + 1
  kNumberedAllOnes = 7,           // 32-bit value := -1
  kNumberedLowNibble = 12,        // first byte := its low four bits
};
// Of SlotTableHandler: first byte := the slot number.
constexpr UINT kSlotNumber = 2;
// Of SlotPairTableHandler (s.t naming the pair (s, t - 1)), each a 32-bit value.
enum SlotPairConversion : UINT {
  kPairSlot = 1,         // s
  kPairSecondIndex = 2,  // t, the second index as the identifier has it
  kPairOne = 3,          // 1
};
// Of OneBasedClearedTableHandler: 32-bit value := the instance number (1 to 4).
constexpr UINT kClearedInstance = 1;

// Vendor codes of the processor table.
constexpr DWORD kVendorOther = 1;
constexpr DWORD kVendorIntel = 2;
constexpr DWORD kVendorAmdOrCyrix = 3;
constexpr DWORD kVendorTiOrNexgen = 4;

// Reads the vendor text of processor n (record 0, offset 140, 81 bytes) into
// the buffer and leaves its vendor code as a 32-bit number at the start.
void ProcessorVendorCode(BYTE* valueBuffer, UINT n);

// Slot and second number of record 1's key; `second` starts at -1 to name the
// position before a slot's first pair.
struct SlotPair {
  DWORD slot;
  INT second;
};
// Advances the pair to the next pair of record 1 that exists, slots 0 to 3,
// seconds 0 to 2: true when one is found.
bool NextSlotPair(SlotPair* pair);

// 0 when instance n of record 2 is absent or holds 0, else its value plus 1.
DWORD ProbeRecord2(UINT n);
