// The condition of one record-5 instance, shared by the system scalars and the
// column-keyed tables.
#pragma once

#include "maker/hci_records.h"
#include "platform/win32.h"

// The three numbers of record 5 that give an instance's state: a (offset 0),
// b (offset 25) and c (offset 29), each 4 bytes, keyed by the 32-bit n.
// True when all three reads succeed and neither a nor b is 0; `c` then holds
// the state number. Otherwise the instance's state counts as 1.
bool ReadRecord5State(UINT n, DWORD* c);

// Three reads of record 5 keyed by n; 1, 2 or 3 (c: 1 -> 1, 2 -> 2, 3 and 4
// -> 3, anything else, a failed read or a or b of 0 -> 1).
signed char InstanceCondition5(UINT n);
