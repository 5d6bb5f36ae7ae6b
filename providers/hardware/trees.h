// The data-tree tables (trees 0, 1 and 3) and table 4.
#pragma once

#include "mib/variable.h"

// Answers with the key byte at the position the variable's cell gives; in a GETNEXT that key is
// the found node's, not the request's.
UINT Tree0IndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Tree0ColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
// Takes its key position from the first byte of path instead of from cell.
UINT Tree1IndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Tree1ColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Tree3IndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Tree3ColumnHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Table4Handler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
