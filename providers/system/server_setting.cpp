// Not built yet.
#include "providers/system/server_setting.h"

int QueryPretendToBeAServer() { return 0; }
