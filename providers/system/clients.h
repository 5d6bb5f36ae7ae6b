// The client-data table of a machine that behaves as a server.
#pragma once

#include "mib/variable.h"

UINT ClientTableTimeHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT ClientColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
