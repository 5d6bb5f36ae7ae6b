// The service's one thread: waits for net-snmp's sockets, the agents' trap
// events and the stop signals together, and dispatches whichever is ready.
#pragma once

#include <memory>
#include <vector>

#include "host/agent_library.h"
#include "host/trap_forwarder.h"

namespace ztq::host {

// Installs the SIGTERM/SIGINT handlers that end Run. False when the signal
// pipe cannot be made.
bool InstallStopSignals();

// Runs until SIGTERM or SIGINT.
void RunEventLoop(const std::vector<std::unique_ptr<AgentLibrary>>& agents, TrapForwarder& traps);

// Calls the agent's SnmpExtensionTrap until it returns FALSE (at most `limit`
// times) and sends each trap. True when the limit stopped it.
bool DrainTraps(AgentLibrary& agent, TrapForwarder& traps, int limit);

}  // namespace ztq::host
