// The three SCSI tables.
#pragma once

#include "mib/variable.h"

UINT ScsiIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ScsiFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ScsiComputedHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// The probe of the dispatcher's first call: false when the machine has no SCSI
// subsystem, that is when the controller record at key 0 answers 10 (no such
// instance). Any other answer, a failure too, counts as present.
bool ScsiSubsystemPresent();
