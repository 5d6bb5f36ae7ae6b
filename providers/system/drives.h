// The logical-drive table E.11.2.4.1.1: the machine's fixed drives, numbered
// by their position in the system's list of logical drives. Every value is
// read from the system at the time of the request.
#pragma once

#include "mib/variable.h"

// How FindFixedDrive looks: the drive at the instance (GET) or the first one
// after it (GETNEXT).
enum DriveSearchMode { kDriveExact, kDriveNext };

// Exact: true when the drive at position *instance exists and is fixed.
// Next: the fixed drive with the smallest position above *instance (signed;
// -1 gives the first), written back into *instance.
bool FindFixedDrive(INT* instance, DriveSearchMode mode);
// Builds the record of the fixed drive at `instance` and writes the field the
// variable's offset selects into the value buffer; false when the drive, its
// volume information or its space cannot be read.
bool ReadDriveRecord(INT instance, const MibVariable* variable, BYTE* valueBuffer);

UINT DriveIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT DriveColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
