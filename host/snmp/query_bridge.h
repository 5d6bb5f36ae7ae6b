// host/snmp/: the bridge to net-snmp: the agents' views served through its
// handler chain, the direct path for requests wholly inside them, and values
// in net-snmp's form.
//
// Serves an extension agent's view through net-snmp: every GET and GETNEXT
// (GETBULK arrives as repeated GETNEXT) on a name in the view is answered by
// the agent's SnmpExtensionQuery.
#pragma once

#include <string>

#include "host/agents/agent_library.h"
#include "host/snmp/netsnmp.h"

namespace ztq::host {

// Registers the agent's view with net-snmp as read-only. False, with the
// reason, when net-snmp refuses it (another agent serves the same view).
bool RegisterAgentView(AgentLibrary& agent, std::string& why);

// Whether `registration` is the one RegisterAgentView made for `agent`.
bool ServesAgent(const netsnmp_handler_registration* registration, const AgentLibrary& agent);

}  // namespace ztq::host
