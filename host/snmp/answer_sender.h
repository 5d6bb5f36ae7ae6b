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

// The service's own BER encoder (answer_encoder.cpp), which that build hook
// tries first: an SNMPv1 or SNMPv2c response encoded byte for byte as
// net-snmp 5.9.3's snmp_build encodes it (its reverse encoding: fewest
// bytes for every length and number), without its calls per byte. What it
// is not sure to encode alike it leaves to snmp_build.
//
// Encodes `pdu` at the start of *buffer, growing the buffer with realloc as
// snmp_build does, and sets *length: a realloc build hook's packet. It does
// to the PDU and the session what snmp_build does (a defaulted error status
// and index become 0, the session's errors are cleared).
//
// Returns false, having changed nothing but the buffer (its bytes, and its
// size where it grew), where snmp_build must build it: another version or
// PDU type, forward encoding (net-snmp's setting, or a GETBULK answer it
// may cut short), net-snmp's debugging on (its dump of the encoding), a
// value type or identifier snmp_build refuses or treats specially, a
// number it truncates to 32 bits, a value with no bytes behind its length,
// or no memory for the buffer.
bool EncodeResponseAsSnmpBuild(netsnmp_session* session, netsnmp_pdu* pdu, u_char** buffer, size_t* bufferLength,
                               size_t* length);

}  // namespace ztq::host
