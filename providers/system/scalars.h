// The system scalars: group revisions and conditions, the status block, the host GUID, the module entries, registry and hardware scalars, up-time, mouse.
#pragma once

#include "mib/variable.h"

UINT SystemScalarHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
