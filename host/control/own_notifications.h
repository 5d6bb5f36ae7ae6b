// The service's notifications about itself, as snmpd sends them: coldStart
// when it serves, warmStart after a reload, nsNotifyShutdown (NET-SNMP-AGENT-
// MIB) when it stops, and authenticationFailure for a refused request when
// "authtrapenable 1" asks for it. Each goes to every sink in that sink's
// form through the service's TrapForwarder: SNMPv1 sinks get the trap
// itself, the others its RFC 3584 translation.
//
// The standard traps carry sysObjectID (as the system group answers it) as
// their enterprise, in the v1 trap and as snmpTrapEnterprise.0.
// nsNotifyShutdown is net-snmp's notification .1.3.6.1.4.1.8072.4.0.2: as a
// v1 trap, enterprise .1.3.6.1.4.1.8072.4, specific 2, as RFC 3584 writes it
// (and snmpd sends it).
//
// net-snmp's agent library raises authenticationFailure (and any other
// trap of its own) through send_easy_trap, which ztq-snmpd defines itself so
// that the call comes here. The agents' own traps do not pass this way.
#pragma once

#include <string>

#include "host/network/trap_forwarder.h"

namespace ztq::host {

class OwnNotifications {
 public:
  // Where the notifications go, and the sysObjectID to use when the system
  // group answers none (an AgentX subagent). Until then nothing is sent.
  static void Attach(TrapForwarder* traps, const std::string& fallbackObjectId);
  static void Detach();

  static void ColdStart();
  static void WarmStart();
  static void Shutdown();
  // A trap of net-snmp's numbering (generic 0-5, or 6 with a specific
  // number under net-snmp's notification prefix).
  static void Send(int generic, int specific);
};

}  // namespace ztq::host
