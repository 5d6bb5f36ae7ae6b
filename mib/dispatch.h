// The request dispatcher.
#pragma once

#include "mib/variable.h"

// Answers one binding of a request: 0, 2, 5 or a handler's status.
UINT DispatchVarBind(RFC1157VarBind* binding, UINT requestType);
// Compares the first n sub-identifiers of a and b as unsigned numbers.
int CompareOid(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b, UINT n);
// False once the first query found no SCSI subsystem and removed group 5.
extern bool ScsiBranchPresent;
