/*
 * Finds, checks and converts instances of the SCSI records by a key that the caller owns and these
 * functions change in place. ScsiNextInstance steps the key and tests candidates with ScsiPresent,
 * which reads through ScsiReadRecord using as many key bytes as the record takes. ScsiCompleteKey
 * must run before a unit record is read with a table key, since the tables' indexes stop at the
 * device and an empty 254 would otherwise go out as the unit number.
 */
#include "providers/hardware/scsi_search.h"

#include <cstring>

#include "maker/ztqhci.h"
#include "providers/instance.h"

namespace {

constexpr int kScsiDevicePositions = 16;
constexpr int kScsiUnitPositions = 8;
// Highest position value that names an instance.
constexpr BYTE kLastScsiPosition = 253;

bool IsEmpty(BYTE position) { return position == kIndexKeyEmpty; }

// Increases a position without wrapping: 255 stays 255 and names nothing.
void IncreasePosition(BYTE* key, int position) {
  if (key[position] < 255) ++key[position];
}

}  // namespace

int ScsiKeyBytes(int recordId) {
  switch (recordId) {
    case kScsiControllerRecord: return 1;
    case kScsiBusRecord: return 2;
    case kScsiTargetRecord: return 3;
    case kScsiUnitRecord:
    case kScsiUnitStatisticsRecord: return 4;
    default: return 0;
  }
}

int ScsiReadRecord(int recordId, int offset, int length, const BYTE* key, void* output) {
  int keyBytes = ScsiKeyBytes(recordId);
  if (keyBytes == 0) return -1;
  BYTE* keyBuffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(keyBytes)));
  if (keyBuffer == nullptr) return -1;
  // The call gets its own copy, so the caller's key stays unchanged whatever the call does with
  // its key buffer.
  std::memcpy(keyBuffer, key, static_cast<size_t>(keyBytes));
  int status = ZTQReadRecord(0, recordId, offset, length, keyBuffer, output);
  LocalFree(keyBuffer);
  return status;
}

bool ScsiPresent(int recordId, const BYTE* key) {
  int keyBytes = ScsiKeyBytes(recordId);
  if (keyBytes == 0) return false;
  for (int i = 0; i < keyBytes; ++i) {
    if (key[i] > kLastScsiPosition) return false;
  }
  // Controller and bus records have their presence byte at offset 1; in the others it is the first
  // byte.
  int presenceOffset = recordId == kScsiControllerRecord || recordId == kScsiBusRecord ? 1 : 0;
  DWORD presence = 0;
  if (ScsiReadRecord(recordId, presenceOffset, 1, key, &presence) != 0) return false;
  return (presence & 0xFF) != 0;
}

bool ScsiCompleteKey(int recordId, BYTE* key) {
  switch (recordId) {
    case kScsiControllerRecord: return !IsEmpty(key[0]);
    case kScsiBusRecord: return !IsEmpty(key[0]) && !IsEmpty(key[1]);
    case kScsiTargetRecord:
      if (IsEmpty(key[0]) || IsEmpty(key[1])) return false;
      if (!IsEmpty(key[2])) return true;
      for (int device = 0; device < kScsiDevicePositions; ++device) {
        key[2] = static_cast<BYTE>(device);
        if (ScsiPresent(kScsiTargetRecord, key)) return true;
      }
      // Emptied again after a vain search, so that device 15 is not taken for a found one.
      key[2] = kIndexKeyEmpty;
      return false;
    case kScsiUnitRecord:
    case kScsiUnitStatisticsRecord:
      // The device is settled first, and units are then sought under that device alone: if it has
      // none present, completion fails without trying a later device.
      if (IsEmpty(key[0]) || IsEmpty(key[1]) || !ScsiCompleteKey(kScsiTargetRecord, key)) return false;
      if (!IsEmpty(key[3])) return true;
      for (int unit = 0; unit < kScsiUnitPositions; ++unit) {
        key[3] = static_cast<BYTE>(unit);
        if (ScsiPresent(recordId, key)) return true;
      }
      key[3] = kIndexKeyEmpty;
      return false;
    default: return false;
  }
}

// The search relies on controllers, and buses under one controller, being
// numbered from 0 without gaps: it stops at the first absent bus after an
// exhausted one and at the first absent controller. Devices may have gaps and
// are scanned up to 15. Every step moves the key forward and a position
// that reaches 254 is absent, so the search always ends.
bool ScsiNextInstance(const MibVariable* variable, BYTE* key) {
  const int n = variable->indexCount;
  if (n != 2 && n != 3) return false;
  // Cuts a longer key to the table's index: with n = 3, (0, 1, 5, 2) continues from (0, 1, 5).
  if (KeyLength(key) > n) {
    for (int i = n; i < kIndexKeyPositions; ++i) key[i] = kIndexKeyEmpty;
  }
  for (;;) {
    // Must be taken before the empty positions become 0. With n = 2, a key of just controller 0
    // becomes (0, 0) and is itself tested, whereas a full (0, 0) moves on to (0, 1).
    bool complete = KeyLength(key) == n;
    for (int i = 0; i < n; ++i) {
      if (IsEmpty(key[i])) key[i] = 0;
    }
    if (complete) IncreasePosition(key, n - 1);

    if (n == 2) {
      if (ScsiPresent(kScsiBusRecord, key)) return true;
      // The bus run has ended, so bus 0 of the next controller is the one remaining candidate.
      IncreasePosition(key, 0);
      key[1] = 0;
      return ScsiPresent(kScsiControllerRecord, key) && ScsiPresent(kScsiBusRecord, key);
    }

    for (int device = key[2]; device < kScsiDevicePositions; ++device) {
      key[2] = static_cast<BYTE>(device);
      if (ScsiPresent(kScsiTargetRecord, key)) return true;
    }
    // An empty device makes the key incomplete, so the next round starts at device 0 instead of
    // stepping past it. From (0, 0, 15) the device becomes 16, the scan is skipped, and a present
    // bus 1 is searched from (0, 1, 0).
    key[2] = kIndexKeyEmpty;
    IncreasePosition(key, 1);
    if (ScsiPresent(kScsiBusRecord, key)) continue;
    key[1] = kIndexKeyEmpty;
    IncreasePosition(key, 0);
    if (!ScsiPresent(kScsiControllerRecord, key)) return false;
  }
}

bool ScsiPhysicalDriveFilter(BYTE* key) {
  // The table key has no unit, so the first present unit decides for the whole drive; later units
  // are not looked at.
  if (!ScsiCompleteKey(kScsiUnitRecord, key)) return false;
  DWORD kind = 0;
  if (ScsiReadRecord(kScsiUnitRecord, 2, 1, key, &kind) != 0) return false;
  return (kind & 0xFF) == 0;
}

bool ScsiBothKindsPresent(const MibVariable* variable, BYTE* key) {
  // The field is read into a 4-byte local; only its first byte counts.
  int length = variable->length < 0 ? 0 : variable->length > 4 ? 4 : variable->length;
  BYTE savedUnit = key[3];
  bool sawFive = false;
  bool sawSeven = false;
  for (int unit = 0; unit < kScsiUnitPositions && !(sawFive && sawSeven); ++unit) {
    key[3] = static_cast<BYTE>(unit);
    DWORD value = 0;
    // Units are read without a presence test; a failed read passes over that unit and the scan
    // goes on.
    if (ScsiReadRecord(variable->sourceId, variable->offset, length, key, &value) != 0) continue;
    if ((value & 0xFF) == 5) sawFive = true;
    if ((value & 0xFF) == 7) sawSeven = true;
  }
  key[3] = savedUnit;
  return sawFive && sawSeven;
}

int ScsiIndexPosition(const MibVariable* variable) {
  // An "Index" column follows its record rather than the index count, so a controller column
  // answers position 0 even in a table with two or three indexes.
  if (IsColumn(variable->column, "Index")) {
    switch (variable->sourceId) {
      case kScsiControllerRecord: return 0;
      case kScsiBusRecord: return 1;
      case kScsiTargetRecord:
      case kScsiUnitRecord:
      case kScsiUnitStatisticsRecord: return 2;
      default: break;
    }
  }
  // Other columns answer the last index, held within the key: a count of 3 gives position 2, a
  // count of 0 gives 0.
  int position = variable->indexCount - 1;
  return position < 0 ? 0 : position >= kIndexKeyPositions ? kIndexKeyPositions - 1 : position;
}

void ScsiConvertValue(BYTE* valueBuffer, const MibVariable* variable) {
  const char* column = variable->column;
  if (IsColumn(column, "K")) {
    // Raw 0 to 9 become 2 to 11 and anything larger becomes 1; the bytes after the first stay as
    // read.
    valueBuffer[0] = valueBuffer[0] <= 9 ? static_cast<BYTE>(valueBuffer[0] + 2) : 1;
  } else if (IsColumn(column, "L")) {
    DWORD value;
    std::memcpy(&value, valueBuffer, sizeof value);
    // All ones in the whole 32-bit value is reported as 0; other values pass unchanged.
    if (value == 0xFFFFFFFFu) std::memset(valueBuffer, 0, sizeof value);
  } else if (IsColumn(column, "j")) {
    valueBuffer[0] = valueBuffer[0] == 0 ? 2 : 3;
  }
}
