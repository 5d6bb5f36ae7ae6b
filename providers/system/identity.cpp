// Not built yet.
#include "providers/system/identity.h"

void GetHostGuid(BYTE*) {}
