// The status-record (record 20) tables and their condition roll-up.
#pragma once

#include "mib/variable.h"

UINT StatusRecordTableHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT StatusRecordRollUpHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// The roll-up of every record-20 instance's conditions: 0 when there is no
// instance 0, else 1 to 4.
BYTE StatusRecordRollUp();
