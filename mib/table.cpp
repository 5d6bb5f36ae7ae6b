// Not built yet: the table is empty.
#include "mib/variable.h"
#include "providers/handlers.h"

MibVariable mibVariables[1] = {};
UINT mibVariableCount = 0;
