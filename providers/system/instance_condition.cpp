// Not built yet.
#include "providers/system/instance_condition.h"

signed char InstanceCondition5(UINT) { return 1; }
