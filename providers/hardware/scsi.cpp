// The three SCSI tables: E.5.2.2.1.1 (controllers and buses, index count 2),
// E.5.2.4.1.1 (physical drives, index count 3) and E.5.2.5.1.1 (devices,
// index count 3), answered from the SCSI records of the hardware read call.
#include "providers/hardware/scsi.h"

#include <cstring>

#include "maker/ztqhci.h"
#include "mib/encode.h"
#include "providers/hardware/scsi_search.h"
#include "providers/instance.h"

namespace {

constexpr char kPhysicalDriveTable[] = "SCSI_PHYS_DRV_TABLE_SRING";

enum ScsiColumnKind { kScsiIndexColumn, kScsiFieldColumn, kScsiComputedColumn };

// Builds the key from the binding's index sub-identifiers: the low byte of
// each of the first six; the second counts from 1 in the identifier and from
// 0 in the key. Returns 0 to go on, or the status that answers the request.
//
// Index sub-identifiers outside 0 to 253 (by their low byte):
// - A GET whose first position is empty (low byte 254) is answered for the
//   key (0, 1), as it always has been. Any other position left empty or
//   holding 254 or more names no instance: noSuchName.
// - A second index whose low byte is 254 names bus 253 (identifier 254), the
//   way answers carry it; one of 255 is an empty bus position.
// - In a GETNEXT, a first or third index of 254 or 255, or a second of 255,
//   sorts after every instance at its level: that position and all later
//   ones take 255, which no presence test passes, so the search carries on to
//   the next instance of the level above.
UINT PrepareScsiKey(const RFC1157VarBind* binding, const MibVariable* variable, UINT requestType, BYTE* key) {
  for (int i = 0; i < kTreeKeyPositions; ++i) key[i] = kIndexKeyEmpty;
  const UINT first = kEnterprisePrefixLength + variable->oid.idLength;
  UINT count = binding->name.idLength > first ? binding->name.idLength - first : 0;
  if (count > static_cast<UINT>(kIndexKeyPositions)) count = kIndexKeyPositions;
  BYTE raw[kIndexKeyPositions];
  for (UINT i = 0; i < count; ++i) key[i] = raw[i] = static_cast<BYTE>(binding->name.ids[first + i] & 0xFF);

  bool busFromZero = false;
  if (count >= 2) {
    if (raw[1] != 0) {
      key[1] = static_cast<BYTE>(raw[1] - 1);
    } else if (requestType == kRequestGet) {
      return SNMP_ERRORSTATUS_NOSUCHNAME;
    } else if (requestType == kRequestGetNext) {
      // Before bus 1: start at the first instance under the controller.
      for (int i = 1; i < kIndexKeyPositions; ++i) key[i] = kIndexKeyEmpty;
      busFromZero = true;
    }
  }
  if (requestType != kRequestGet && requestType != kRequestGetNext) return SNMP_ERRORSTATUS_GENERR;

  const int n = variable->indexCount;
  if (requestType == kRequestGet) {
    if (key[0] == kIndexKeyEmpty) {
      key[0] = 0;
      key[1] = 1;
    }
    for (int i = 0; i < n && i < kIndexKeyPositions; ++i) {
      if (key[i] >= kIndexKeyEmpty) return SNMP_ERRORSTATUS_NOSUCHNAME;
    }
    for (int i = n; i < kIndexKeyPositions; ++i) key[i] = kIndexKeyEmpty;
    return SNMP_ERRORSTATUS_NOERROR;
  }

  for (UINT i = 0; i < count && static_cast<int>(i) < n; ++i) {
    if (i == 1 && busFromZero) break;
    bool beyond = i == 1 ? raw[1] == 255 : raw[i] >= kIndexKeyEmpty;
    if (beyond) {
      for (int j = static_cast<int>(i); j < kIndexKeyPositions; ++j) key[j] = 255;
      break;
    }
  }
  return SNMP_ERRORSTATUS_NOERROR;
}

// The second position back in its identifier form.
void TurnBackBus(BYTE* key) {
  if (key[1] != kIndexKeyEmpty) ++key[1];
}

// Leaves the value in the buffer: false when it cannot be had.
bool WriteScsiValue(ScsiColumnKind kind, BYTE* valueBuffer, const MibVariable* variable, BYTE* key) {
  if (kind == kScsiIndexColumn) {
    TurnBackBus(key);
    DWORD value = key[ScsiIndexPosition(variable)];
    std::memcpy(valueBuffer, &value, sizeof value);
    return true;
  }
  if (kind == kScsiFieldColumn) {
    if (variable->length < 0 || variable->length >= kValueBufferSize) return false;
    if (ScsiReadRecord(variable->sourceId, variable->offset, variable->length, key, valueBuffer) != 0) return false;
    valueBuffer[variable->length] = 0;  // a text ends after its width at the latest
    ScsiConvertValue(valueBuffer, variable);
  } else if (IsColumn(variable->column, "u")) {
    int position = variable->indexCount - 1;
    DWORD value = (position >= 0 && position < kIndexKeyPositions ? key[position] : 0) + 1u;
    std::memcpy(valueBuffer, &value, sizeof value);
  } else if (IsColumn(variable->column, "s")) {
    DWORD value = ScsiBothKindsPresent(variable, key) ? 2 : 1;
    std::memcpy(valueBuffer, &value, sizeof value);
  } else {
    return false;
  }
  TurnBackBus(key);
  return true;
}

UINT AnswerScsi(ScsiColumnKind kind, BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  TreeKey key;
  UINT status = PrepareScsiKey(binding, variable, requestType, key);
  if (status != SNMP_ERRORSTATUS_NOERROR) return status;
  const bool filtered = IsColumn(variable->path, kPhysicalDriveTable);

  if (requestType == kRequestGet) {
    if (!ScsiCompleteKey(variable->sourceId, key) || !ScsiPresent(variable->sourceId, key) || (filtered && !ScsiPhysicalDriveFilter(key)))
      return SNMP_ERRORSTATUS_NOSUCHNAME;
    if (!WriteScsiValue(kind, valueBuffer, variable, key)) return SNMP_ERRORSTATUS_NOSUCHNAME;
    return EncodeValue(valueBuffer, variable, binding);
  }

  // A failed completion or filter ends the column: no further instance is sought.
  if (!ScsiNextInstance(variable, key) || !ScsiCompleteKey(variable->sourceId, key) || (filtered && !ScsiPhysicalDriveFilter(key)))
    return MIB_TRY_NEXT;
  if (!WriteScsiValue(kind, valueBuffer, variable, key)) return MIB_TRY_NEXT;
  if (!SetAnswerIdKey(binding, variable, key)) return SNMP_ERRORSTATUS_GENERR;
  return EncodeValue(valueBuffer, variable, binding);
}

}  // namespace

bool ScsiSubsystemPresent() {
  BYTE key = 0;
  BYTE output = 0;
  return ZTQReadRecord(0, kScsiControllerRecord, 0, 1, &key, &output) != kHciNoInstance;
}

UINT ScsiIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerScsi(kScsiIndexColumn, valueBuffer, requestType, variable, binding);
}

UINT ScsiFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerScsi(kScsiFieldColumn, valueBuffer, requestType, variable, binding);
}

UINT ScsiComputedHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding) {
  return AnswerScsi(kScsiComputedColumn, valueBuffer, requestType, variable, binding);
}
