// net-snmp's headers, in the order they must come. Never included together
// with the platform layer's SNMP records, whose constants share names.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/library/large_fd_set.h>
