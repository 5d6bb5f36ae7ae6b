// Group revisions and conditions, and the roll-ups behind them.
#include "providers/system/conditions.h"

#include <cassert>
#include <cstring>

#include "maker/hci_records.h"
#include "providers/hardware/record_conditions.h"
#include "providers/hardware/status_records.h"
#include "providers/instance.h"
#include "providers/system/group_status.h"
#include "providers/system/identity.h"

namespace {

// Byte 1 of entry `group` of the status block.
void StoreGroupCondition(int group, signed char condition) {
  // With 4 bytes per entry, group 14 writes byte 57 of the 60. The assertion is gone in builds
  // with NDEBUG, so callers must pass a group that fits.
  assert(group >= 0 && 4 * group + 1 < kGroupStatusBlockSize);
  GroupStatusBlock[4 * group + 1] = static_cast<BYTE>(condition);
}

}  // namespace

signed char Group2Condition() {
  signed char result = WorseCondition(Record6RollUp(), static_cast<signed char>(StatusRecordRollUp()));
  // Record 35 also answers alone for kDriveBayRecord in GroupCondition, so a change to its roll-up
  // shows in both results.
  return WorseCondition(result, Record35RollUp());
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
    // kSensorRecord and kDriveBayRecord have their own case in GroupCondition but none here, so
    // both get 9.
    default: return 9;
  }
}

void FillOverallStatus(BYTE* valueBuffer) {
  signed char overall = 2;
  const struct {
    int group;
    // Pairs the entry in the block with the record that supplies its condition. Drive bays need no
    // pair: they reach the overall condition through group 2.
    INT sourceId;
  } kGroups[] = {{14, kMemoryModuleRecord}, {6, kRunStateRecord}, {5, kScsiControllerRecord}, {2, kSensorRecord}};
  for (const auto& g : kGroups) {
    signed char condition = GroupCondition(g.sourceId);
    StoreGroupCondition(g.group, condition);
    overall = WorseCondition(overall, condition);
  }
  // Entry 0 holds the fold of the four groups, so it is stored after the loop and before the copy,
  // which would otherwise send the previous overall condition.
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
  // Also reached for an unknown column, which leaves the value buffer untouched.
  return 0;
}
