// The start-up network check.
#pragma once

// 1 when the registry says the machine takes its IP address from DHCP, else 0.
int DetectDhcpAddress();
