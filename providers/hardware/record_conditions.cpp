/*
 * Reduces raw hardware records to small condition numbers, reading through ZTQReadRecord at each
 * call and keeping nothing between calls. The roll-ups fold their instances with WorseCondition,
 * but differ in where they stop. Records 5 and 35 cover a fixed range in which an unreadable
 * instance counts as 1, record 6 stops at the first failed presence read, and record 21 passes
 * over failures until the status says no such instance.
 */
#include "providers/hardware/record_conditions.h"

#include "maker/ztqhci.h"

namespace {

// Instance keys of records 6 and 21 are one byte: a walk never goes past 255,
// even for a library that keeps answering (or keeps failing with a status
// other than "no such instance").
constexpr int kLastByteKey = 255;

}  // namespace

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

signed char Record6RollUp() {
  signed char result = 1;
  for (int k = 0; k <= kLastByteKey; ++k) {
    BYTE key = static_cast<BYTE>(k);
    BYTE present = 0;
    // A failed read ends the walk, while an instance that answers 0 is merely skipped, so gaps are
    // allowed.
    if (ZTQReadRecord(0, kSensorRecord, 0, 1, &key, &present) != 0) break;
    if (present == 0) continue;
    signed char condition = 0;
    if (ZTQReadRecord(0, kSensorRecord, 4, 1, &key, &condition) != 0) continue;
    result = WorseCondition(result, condition);
  }
  return result == 4 ? 3 : result;
}

signed char Record19Condition() {
  DWORD value = 0;
  if (ZTQReadRecord(0, kRunStateRecord, 0, 4, nullptr, &value) != 0) return 1;
  // Just the low byte selects the case: 0x0102 gives 2, hence condition 4.
  switch (value & 0xFF) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    default: return 1;
  }
}

signed char Record21RollUp() {
  BYTE key = 0;
  signed char read = 0;
  int status = ZTQReadRecord(0, kScsiControllerRecord, 0, 1, &key, &read);
  signed char result = status == 0 ? read : 1;
  // Not entered when key 0 already answered kHciNoInstance; the result is then 1.
  for (int k = 1; status != kHciNoInstance && k <= kLastByteKey; ++k) {
    key = static_cast<BYTE>(k);
    status = ZTQReadRecord(0, kScsiControllerRecord, 0, 1, &key, &read);
    if (status == 0) result = WorseCondition(result, read);
  }
  return result;
}

signed char Record35RollUp() {
  signed char result = 1;
  for (DWORD n = 0; n <= 4; ++n) {
    signed char condition = 1;
    // Set again because a failed call may have written to the variable.
    if (ZTQReadRecord(0, kDriveBayRecord, 144, 1, &n, &condition) != 0) condition = 1;
    result = WorseCondition(result, condition);
  }
  return result;
}

signed char Record5RollUp() {
  signed char result = 1;
  for (UINT n = 0; n <= 3; ++n) result = WorseCondition(result, InstanceCondition5(n));
  return result;
}
