// Requests that lie wholly inside the extension agents' views, answered
// without net-snmp's handler chain: net-snmp still receives, parses,
// authenticates and access-checks them and encodes the answer; only the
// search through its registry, request lists and handlers, and the view
// check of every answer, are left out.
//
// A request takes the direct path when every binding of it lies in the view
// of one agent whose registration nothing overlays, the principal may see
// each such view whole (net-snmp's own VACM, asked for the subtree), and
// every answer is a value inside the view. Everything else goes to net-snmp
// as before, and so is answered exactly as before: SNMPv1, other contexts,
// names outside the views (the standard groups, AgentX subagents), a view
// that hides part of an agent's MIB, a request whose answers leave the
// view, miss, fail or carry an exception (the agent is asked again there),
// and one whose answer is too long for the manager (nothing sent, nothing
// counted: the handler chain answers it with its tooBig, or its genErr for a
// GETBULK, and counts that).
// The access checks' answers for the last principal that passed them are
// remembered until net-snmp's access tables may change (a configuration
// read, a registration, any SET); a request of the same principal, matched
// in everything the checks read, takes them without asking net-snmp again.
// A refused request gets what net-snmp gives it: the counters, the
// authentication-failure trap, and for SNMPv3 the authorizationError answer.
// The counters net-snmp keeps move as net-snmp moves them.
//
// Directive: "directPath yes|no" (default yes); "no" sends every request
// through net-snmp's handler chain.
//
// The direct path reaches into net-snmp's internals (its session list, its
// packet builder, the order of its counters), which only the version it was
// built and tested against is known to keep: on any other version of the
// library at run time it turns itself off at start-up and says why.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/agents/agent_library.h"

namespace ztq::host {

// How many rows of repetitions net-snmp answers to a GETBULK that asks
// `asked` of `repeaters` names, under its maxGetbulkRepeats and
// maxGetbulkResponses settings as they stand.
long BulkRepetitions(long asked, long repeaters, long maxRepeats, long maxResponses);

// Whether the direct path may run with net-snmp `running` when it was
// built against `built`; otherwise `why` says why not.
bool DirectPathSuitsNetSnmp(const std::string& running, const std::string& built, std::string& why);

class DirectPath {
 public:
  // Takes "directPath". After init_agent, before init_snmp.
  static void InstallConfigHandler();
  // Takes over the requests of net-snmp's agent sessions, for `agents`
  // (their views registered). A no-op as an AgentX subagent, or with
  // "directPath no".
  static void Start(const std::vector<std::unique_ptr<AgentLibrary>>& agents);
  // Says in the log how many requests took which way (at the end).
  static void LogCounts();
};

}  // namespace ztq::host
