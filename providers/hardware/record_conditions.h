// The conditions of hardware records: each record-5 instance's (shared by the
// column-keyed tables and the group conditions), and the roll-ups over the
// instances of records 5, 6, 21 and 35 and the one reading of record 19.
// Conditions are compared as signed bytes; a larger one is worse.
#pragma once

#include "maker/hci_records.h"
#include "platform/win32.h"

// The worse of two conditions: every roll-up takes the largest.
inline signed char WorseCondition(signed char a, signed char b) { return a > b ? a : b; }

// The three numbers of record 5 that give an instance's state: a (offset 0),
// b (offset 25) and c (offset 29), each 4 bytes, keyed by the 32-bit n.
// True when all three reads succeed and neither a nor b is 0; `c` then holds
// the state number. Otherwise the instance's state counts as 1.
bool ReadRecord5State(UINT n, DWORD* c);

// Three reads of record 5 keyed by n; 1, 2 or 3 (c: 1 -> 1, 2 -> 2, 3 and 4
// -> 3, anything else, a failed read or a or b of 0 -> 1).
signed char InstanceCondition5(UINT n);

signed char Record6RollUp();      // "Q": present instances of record 6; 4 is reported as 3
signed char Record19Condition();  // one read of record 19
signed char Record21RollUp();     // every instance of record 21
signed char Record35RollUp();     // instances 0 to 4 of record 35
signed char Record5RollUp();      // InstanceCondition5 of instances 0 to 3
