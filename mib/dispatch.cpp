// Not built yet.
#include "mib/dispatch.h"

bool ScsiBranchPresent = true;
UINT DispatchVarBind(RFC1157VarBind*, UINT) { return SNMP_ERRORSTATUS_NOSUCHNAME; }
int CompareOid(const AsnObjectIdentifier*, const AsnObjectIdentifier*, UINT) { return 0; }
