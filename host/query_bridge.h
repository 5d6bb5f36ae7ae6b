// Serves an extension agent's view through net-snmp: every GET and GETNEXT
// (GETBULK arrives as repeated GETNEXT) on a name in the view is answered by
// the agent's SnmpExtensionQuery.
#pragma once

#include <string>

#include "host/agent_library.h"

namespace ztq::host {

// Registers the agent's view with net-snmp as read-only. False, with the
// reason, when net-snmp refuses it (another agent serves the same view).
bool RegisterAgentView(AgentLibrary& agent, std::string& why);

}  // namespace ztq::host
