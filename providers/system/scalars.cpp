// Not built yet: every variable answers genErr until these handlers land.
#include "providers/system/scalars.h"

UINT SystemScalarHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
