// Not built yet.
#include "agent/ztqagent.h"

extern "C" {
BOOL SNMP_FUNC_TYPE SnmpExtensionNotify(INT, DWORD_PTR) { return FALSE; }
int ZtqGenericTrap(const char*) { return 0; }
}
