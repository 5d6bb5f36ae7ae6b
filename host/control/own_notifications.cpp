#include "host/control/own_notifications.h"

#include "host/service/standard_mibs.h"
#include "host/snmp/netsnmp.h"

extern "C" {
// "authtrapenable" (net-snmp's agent library): 1 on, 2 off.
extern int snmp_enableauthentraps;
}

namespace ztq::host {

namespace {

constexpr int kColdStart = 0;
constexpr int kWarmStart = 1;
constexpr int kAuthenticationFailure = 4;
constexpr int kEnterpriseSpecific = 6;
constexpr int kNsNotifyShutdown = 2;
constexpr int kAuthTrapsEnabled = 1;  // "authtrapenable 1"
// NET-SNMP-AGENT-MIB::netSnmpNotificationPrefix
const SubIds kNetSnmpNotificationPrefix = {1, 3, 6, 1, 4, 1, 8072, 4};

TrapForwarder* forwarder = nullptr;
std::string fallbackSysObjectId;

SubIds SysObjectId() {
  std::string text = AnsweredSysObjectId();
  if (text.empty()) text = fallbackSysObjectId;
  oid parsed[MAX_OID_LEN];
  size_t length = MAX_OID_LEN;
  SubIds ids;
  if (!text.empty() && read_objid(text.c_str(), parsed, &length) != 0)
    for (size_t i = 0; i < length; ++i) ids.push_back(static_cast<std::uint32_t>(parsed[i]));
  return ids;
}

}  // namespace

void OwnNotifications::Attach(TrapForwarder* traps, const std::string& fallbackObjectId) {
  forwarder = traps;
  fallbackSysObjectId = fallbackObjectId;
}

void OwnNotifications::Detach() { forwarder = nullptr; }

void OwnNotifications::ColdStart() { Send(kColdStart, 0); }
void OwnNotifications::WarmStart() { Send(kWarmStart, 0); }
void OwnNotifications::Shutdown() { Send(kEnterpriseSpecific, kNsNotifyShutdown); }

void OwnNotifications::Send(int generic, int specific) {
  if (forwarder == nullptr) return;
  if (generic == kAuthenticationFailure && snmp_enableauthentraps != kAuthTrapsEnabled) return;
  TrapRecord trap;
  trap.genericTrap = generic;
  trap.specificTrap = generic == kEnterpriseSpecific ? specific : 0;
  trap.enterprise = generic == kEnterpriseSpecific ? kNetSnmpNotificationPrefix : SysObjectId();
  trap.timeStamp = static_cast<std::uint32_t>(netsnmp_get_agent_uptime());
  if (trap.enterprise.empty()) {
    snmp_log(LOG_WARNING, "notification %d not sent: sysObjectID is not an identifier\n", generic);
    return;
  }
  forwarder->Send(trap, trap.enterprise);
}

}  // namespace ztq::host

// net-snmp's agent library calls this for the traps it raises itself
// (authenticationFailure); ztq-snmpd's definition replaces the library's.
extern "C" void send_easy_trap(int trap, int specific) { ztq::host::OwnNotifications::Send(trap, specific); }
