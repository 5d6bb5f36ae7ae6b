// The column-keyed tables over records 15 ("E"), 9 ("F") and 5 ("R", "G").
#pragma once

#include "mib/variable.h"

UINT KeyedIndexHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT KeyedFieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);
UINT Record5FieldHandler(BYTE* valueBuffer, UINT requestType, MibVariable* variable, RFC1157VarBind* binding);

// Instance n of the variable's record exists: its first 4 bytes read and the
// first of them is nonzero.
bool KeyedPresent(const MibVariable* variable, UINT n);
// Instance n of record 5 belongs to the "R" table: byte 115 is 0, byte 116 is 1.
bool Record5Selected(const MibVariable* variable, UINT n);
// Writes the label of record-5 instance n, "1736-" and the byte at offset 33,
// or the empty text when that byte is 0 or a read fails.
void Record5LabelText(BYTE* valueBuffer, UINT n);
// Highest instance number of the table named by the letter: "F" 2, others 3.
UINT KeyedBound(const char* letter);
