// The logical-drive table.
#pragma once

#include "mib/variable.h"

UINT DriveIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT DriveColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
