// The instance keys of the SCSI tables: reading the five SCSI records, the
// presence and completion rules, and the next-instance search.
//
// A key holds, in positions 0 to 3, the controller (first index), the bus
// (second index minus 1: the identifier counts from 1, the key from 0), the
// device (third index, 0 to 15) and the unit (0 to 7, never part of an
// identifier: found by search). 254 marks an empty position. Positions hold
// 0 to 253; a position at 254 or above names nothing, and every presence test
// that would pass it answers false without a read.
//
// Keys are working keys of kTreeKeyPositions positions (the six IndexKey
// positions and two spare ones, which stay empty).
#pragma once

#include "maker/hci_records.h"
#include "mib/variable.h"
#include "providers/hardware/tree_search.h"

// Key bytes that a SCSI record is read with; 0 for an id that has no key form.
int ScsiKeyBytes(int recordId);
// One hardware read of a SCSI record with the first ScsiKeyBytes(recordId)
// key positions, in a key buffer of exactly that size. The read call's status;
// -1 when the record has no key form or the key buffer cannot be had.
int ScsiReadRecord(int recordId, int offset, int length, const BYTE* key, void* output);

// One read of the record's presence field: true when it succeeds and the
// byte is nonzero.
bool ScsiPresent(int recordId, const BYTE* key);
// Whether the key has all the positions the record needs; an empty device
// (record 29) or unit (records 30, 31) position is filled with the first at
// which the record is present.
bool ScsiCompleteKey(int recordId, BYTE* key);
// Moves the key to the next instance of the variable's table after the one
// it names (or to the first instance at or after a shorter key).
bool ScsiNextInstance(const MibVariable* variable, BYTE* key);
// The physical-drive table lists only units whose kind code (record 30,
// byte 2) is 0. May fill the device and unit positions.
bool ScsiPhysicalDriveFilter(BYTE* key);
// Whether reads of the variable's field over the eight unit positions give
// both a 5 and a 7. The key is left as it was.
bool ScsiBothKindsPresent(const MibVariable* variable, BYTE* key);
// The key position an index column answers: 0, 1 or 2.
int ScsiIndexPosition(const MibVariable* variable);
// Converts the raw value in place by the variable's column key.
void ScsiConvertValue(BYTE* valueBuffer, const MibVariable* variable);
