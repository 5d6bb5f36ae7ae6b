// Group revisions and conditions, and the roll-ups behind them.
#include "providers/system/conditions.h"

#include <cstring>

#include "maker/hci_records.h"
#include "maker/ztqhci.h"
#include "providers/hardware/status_records.h"
#include "providers/instance.h"
#include "providers/system/group_status.h"
#include "providers/system/identity.h"
#include "providers/system/instance_condition.h"

namespace {

// Instance keys of records 6 and 21 are one byte: a walk never goes past 255,
// even for a library that keeps answering (or keeps failing with a status
// other than "no such instance").
constexpr int kLastByteKey = 255;

signed char Larger(signed char a, signed char b) { return a > b ? a : b; }

// Byte 1 of entry `group` of the status block.
void StoreGroupCondition(int group, signed char condition) {
  GroupStatusBlock[4 * group + 1] = static_cast<BYTE>(condition);
}

}  // namespace

signed char Record6RollUp() {
  signed char result = 1;
  for (int k = 0; k <= kLastByteKey; ++k) {
    BYTE key = static_cast<BYTE>(k);
    BYTE present = 0;
    if (ZTQReadRecord(0, kSensorRecord, 0, 1, &key, &present) != 0) break;
    if (present == 0) continue;
    signed char condition = 0;
    if (ZTQReadRecord(0, kSensorRecord, 4, 1, &key, &condition) != 0) continue;
    result = Larger(result, condition);
  }
  return result == 4 ? 3 : result;
}

signed char Record19Condition() {
  DWORD value = 0;
  if (ZTQReadRecord(0, kRunStateRecord, 0, 4, nullptr, &value) != 0) return 1;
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
  for (int k = 1; status != kHciNoInstance && k <= kLastByteKey; ++k) {
    key = static_cast<BYTE>(k);
    status = ZTQReadRecord(0, kScsiControllerRecord, 0, 1, &key, &read);
    if (status == 0) result = Larger(result, read);
  }
  return result;
}

signed char Record35RollUp() {
  signed char result = 1;
  for (DWORD n = 0; n <= 4; ++n) {
    signed char condition = 1;
    if (ZTQReadRecord(0, kDriveBayRecord, 144, 1, &n, &condition) != 0) condition = 1;
    result = Larger(result, condition);
  }
  return result;
}

signed char Record5RollUp() {
  signed char result = 1;
  for (UINT n = 0; n <= 3; ++n) result = Larger(result, InstanceCondition5(n));
  return result;
}

signed char Group2Condition() {
  signed char result = Larger(Record6RollUp(), static_cast<signed char>(StatusRecordRollUp()));
  return Larger(result, Record35RollUp());
}

signed char GroupCondition(INT sourceId) {
  switch (sourceId) {
    case kMemoryModuleRecord: return Record5RollUp();
    case kSensorRecord: return Group2Condition();
    case kRunStateRecord: return Record19Condition();
    case kScsiControllerRecord: return Record21RollUp();
    case kDriveBayRecord: return Record35RollUp();
    default: return 2;  // 4, -1 and every other
  }
}

signed char GroupMinorRevision(INT sourceId) {
  switch (sourceId) {
    case kProcessorRecord: return 3;
    case kSystemRomRecord: return 6;
    case kMemoryModuleRecord: return 1;
    case kRunStateRecord: return 5;
    case kScsiControllerRecord: return 6;
    default: return 9;
  }
}

void FillOverallStatus(BYTE* valueBuffer) {
  signed char overall = 2;
  const struct {
    int group;
    INT sourceId;
  } kGroups[] = {{14, kMemoryModuleRecord}, {6, kRunStateRecord}, {5, kScsiControllerRecord}, {2, kSensorRecord}};
  for (const auto& g : kGroups) {
    signed char condition = GroupCondition(g.sourceId);
    StoreGroupCondition(g.group, condition);
    overall = Larger(overall, condition);
  }
  StoreGroupCondition(0, overall);
  std::memcpy(valueBuffer, GroupStatusBlock, kGroupStatusBlockSize);
}

signed char GroupStatusValue(MibVariable* variable, BYTE* valueBuffer) {
  const char* column = variable->column;
  if (IsColumn(column, "Major")) return 1;
  if (IsColumn(column, "Minor")) return GroupMinorRevision(variable->sourceId);
  if (IsColumn(column, "Condition")) return GroupCondition(variable->sourceId);
  if (IsColumn(column, "Overall")) {
    FillOverallStatus(valueBuffer);
  } else if (IsColumn(column, "ztqHoGuid")) {
    // When no GUID can be read or made, the value is the nil GUID (16 zero
    // bytes), never what an earlier request left in the buffer.
    std::memset(valueBuffer, 0, 16);
    GetHostGuid(valueBuffer);
  }
  return 0;
}
