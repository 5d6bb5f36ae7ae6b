/*
 * Reads three fields of one hardware record under the same key and reduces the last to a condition
 * from 1 to 3; a failed read or unlisted number ends as 1.
 */
#include "providers/system/instance_condition.h"

#include "maker/ztqhci.h"

bool ReadRecord5State(UINT n, DWORD* c) {
  DWORD key = n;
  DWORD a = 0;
  DWORD b = 0;
  if (ZTQReadRecord(0, kMemoryModuleRecord, 0, 4, &key, &a) != 0) return false;
  if (ZTQReadRecord(0, kMemoryModuleRecord, 25, 4, &key, &b) != 0) return false;
  if (ZTQReadRecord(0, kMemoryModuleRecord, 29, 4, &key, c) != 0) return false;
  return a != 0 && b != 0;
}

signed char InstanceCondition5(UINT n) {
  DWORD c = 0;
  if (!ReadRecord5State(n, &c)) return 1;
  switch (c) {
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 4: return 3;
    default: return 1;
  }
}
