// Not built yet: every variable answers genErr until these handlers land.
#include "providers/system/drives.h"

UINT DriveIndexHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT DriveColumnHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
