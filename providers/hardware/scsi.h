// The three SCSI tables.
#pragma once

#include "mib/variable.h"

UINT ScsiIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ScsiFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ScsiComputedHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
