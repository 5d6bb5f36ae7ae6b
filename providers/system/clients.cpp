// Not built yet: every variable answers genErr until these handlers land.
#include "providers/system/clients.h"

UINT ClientTableTimeHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT ClientColumnHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
