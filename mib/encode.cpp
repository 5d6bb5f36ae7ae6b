// Not built yet.
#include "mib/encode.h"

UINT EncodeValue(BYTE*, MibVariable*, RFC1157VarBind*) { return SNMP_ERRORSTATUS_GENERR; }
bool SetAnswerIdNumber(RFC1157VarBind*, const MibVariable*, UINT) { return false; }
bool SetAnswerIdKey(RFC1157VarBind*, const MibVariable*, const BYTE*) { return false; }
