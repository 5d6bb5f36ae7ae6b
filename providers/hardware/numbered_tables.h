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
