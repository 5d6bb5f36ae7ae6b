// Not built yet: every variable answers genErr until these handlers land.
#include "providers/hardware/keyed_tables.h"

UINT KeyedIndexHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT KeyedFieldHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
UINT Record5FieldHandler(BYTE*, UINT, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
