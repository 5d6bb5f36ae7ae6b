// Not built yet: every variable answers genErr until these handlers land.
#include "providers/hardware/status_records.h"

UINT StatusRecordTableHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT StatusRecordRollUpHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }

BYTE StatusRecordRollUp() { return 0; }
