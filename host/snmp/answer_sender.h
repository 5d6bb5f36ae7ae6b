// Sends an answer PDU the way net-snmp's snmp_send sends it (the session's
// build hooks, its reverse encoding, the same size limit and transport),
// but leaves the PDU to the caller instead of freeing it, and builds into a
// buffer kept from one answer to the next. The direct path's answers hold
// bindings that are not the C library's to free one by one.
#pragma once

#include "host/snmp/netsnmp.h"

namespace ztq::host {

// True when it went out; false, with the session's error set as snmp_send
// sets it, when it could not be built, was too long or could not be sent.
bool SendAnswer(netsnmp_session* session, netsnmp_pdu* answer);

}  // namespace ztq::host
