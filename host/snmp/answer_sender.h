// Sends an answer PDU the way net-snmp's snmp_send sends it (the session's
// build hooks, its reverse encoding, the same size limit and transport),
// but leaves the PDU to the caller instead of freeing it, and builds into a
// buffer kept from one answer to the next. The direct path's answers hold
// bindings that are not the C library's to free one by one.
#pragma once

#include "host/snmp/netsnmp.h"

namespace ztq::host {

enum class SendOutcome {
  kSent,
  // Longer than the answer may be (the manager's msgMaxSize, the transport's,
  // the agent's own limit): nothing went out. net-snmp's handler chain
  // answers such a request with its tooBig answer.
  kTooBig,
  // It could not be built or sent.
  kFailed,
};
// Anything but kSent leaves the session's error set as snmp_send sets it.
SendOutcome SendAnswer(netsnmp_session* session, netsnmp_pdu* answer);

// net-snmp 5.9.3 cannot be handed an SNMPv3 answer that builds longer than
// the manager's msgMaxSize: its send step (_build_initial_pdu_packet) then
// spins for good or crashes. Gives every agent SNMP session a build hook
// that fails such an answer with SNMPERR_TOO_LONG instead, as a security
// model fails one, and net-snmp answers tooBig. Both request paths build
// through it. Returns the sessions given the hook.
int BuildFittingAnswersOnAgentSessions();

}  // namespace ztq::host
