// Not built yet.
#include "providers/system/dhcp.h"

int DetectDhcpAddress() { return 0; }
