// The condition of one record-5 instance, shared by the system scalars and the
// column-keyed tables.
#pragma once

#include "platform/win32.h"

// Three reads of record 5 keyed by n; 1, 2 or 3.
signed char InstanceCondition5(UINT n);
