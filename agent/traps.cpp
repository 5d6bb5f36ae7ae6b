// Not built yet.
#include "agent/ztqagent.h"

extern "C" BOOL SNMP_FUNC_TYPE SnmpExtensionTrap(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*,
                                                 RFC1157VarBindList*) {
  return FALSE;
}
