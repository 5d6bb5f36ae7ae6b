// Value encoding and the identifiers of GETNEXT answers.
#pragma once

#include "mib/variable.h"

// Turns the raw value at the start of `valueBuffer` into the binding's value
// by the variable's asnType, length and fixedLength: 0 noError or 5 genErr.
UINT EncodeValue(BYTE* valueBuffer, MibVariable* variable, RFC1157VarBind* binding);
// Sets the binding's name to prefix + oid + number; false when out of memory.
bool SetAnswerIdNumber(RFC1157VarBind* binding, const MibVariable* variable, UINT number);
// Sets the binding's name to prefix + oid + the first indexCount key positions.
bool SetAnswerIdKey(RFC1157VarBind* binding, const MibVariable* variable, const BYTE* key);
