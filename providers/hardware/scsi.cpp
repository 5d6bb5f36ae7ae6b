// Not built yet: every variable answers genErr until these handlers land.
#include "providers/hardware/scsi.h"

UINT ScsiIndexHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT ScsiFieldHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT ScsiComputedHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
