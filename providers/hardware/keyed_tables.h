// The column-keyed tables over records 15, 9 and 5.
#pragma once

#include "mib/variable.h"

UINT KeyedIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT KeyedFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Record5FieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
