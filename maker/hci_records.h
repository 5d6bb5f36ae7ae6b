// The records of the maker's hardware-interface library (the read call of
// maker/ztqhci.h), each named once. The record id alone decides the form of
// the key an instance is read with; the field offsets each reader takes are
// its own (and, for table-driven reads, the variable table's).
#pragma once

// Records without instances: read with no key.
constexpr int kSystemRomRecord = 4;            // the system ROM text
constexpr int kSystemRecord = 14;              // serial number, asset tag, product name, status bytes
constexpr int kChassisRecord = 16;
constexpr int kMemoryRecord = 17;              // memory totals
constexpr int kRomRecord = 18;                 // ROM date, family and type
constexpr int kRunStateRecord = 19;            // the run-state condition
constexpr int kHoodRecord = 27;                // hood removal status and time stamp
constexpr int kManagementControllerRecord = 34;

// Records keyed by one byte.
constexpr int kSensorRecord = 6;
constexpr int kStatusRecord = 20;

// Records keyed by a 32-bit instance number.
constexpr int kProcessorRecord = 0;
constexpr int kProbeRecord = 2;
constexpr int kSlotRecord = 3;
constexpr int kMemoryModuleRecord = 5;
constexpr int kExpansionSlotRecord = 9;
constexpr int kPortRecord = 15;
constexpr int kDriveBayRecord = 35;
constexpr int kEventRecord = 42;

// Keyed by a pair of 32-bit numbers: (processor slot, cache level - 1).
constexpr int kCacheRecord = 1;

// The SCSI records, keyed by 1, 2, 3, 4 and 4 key bytes: controller, bus,
// target, unit.
constexpr int kScsiControllerRecord = 21;
constexpr int kScsiBusRecord = 22;
constexpr int kScsiTargetRecord = 29;
constexpr int kScsiUnitRecord = 30;            // byte 2: the unit's kind
constexpr int kScsiUnitStatisticsRecord = 31;
