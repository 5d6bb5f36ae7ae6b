#include "host/fairness/getbulk_bound.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

namespace ztq::host {

namespace {

// net-snmp's defaults for a value of 0.
constexpr long kNetSnmpDefaultResponses = 100;

long Bound(int which, const char* directive, long fallback) {
  long value = netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, which);
  if (value == 0) return fallback;
  if (value > 0 && value <= kMostGetbulkResponses) return value;
  snmp_log(LOG_INFO, "%s %ld is taken as %ld: no answer carries more bindings\n", directive, value,
           kMostGetbulkResponses);
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, which, static_cast<int>(kMostGetbulkResponses));
  return kMostGetbulkResponses;
}

}  // namespace

long BoundGetbulkWork() {
  long responses = Bound(NETSNMP_DS_AGENT_MAX_GETBULKRESPONSES, "maxGetbulkResponses", kNetSnmpDefaultResponses);
  // Unset, the repetitions are bounded by the responses alone, as in net-snmp.
  if (netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_MAX_GETBULKREPEATS) != 0)
    Bound(NETSNMP_DS_AGENT_MAX_GETBULKREPEATS, "maxGetbulkRepeats", kMostGetbulkResponses);
  return responses;
}

}  // namespace ztq::host
