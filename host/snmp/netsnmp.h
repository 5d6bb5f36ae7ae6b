// net-snmp's headers, in the order they must come. Never included together
// with the platform layer's SNMP records, whose constants share names.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/library/large_fd_set.h>

extern "C" {
// net-snmp's open sessions (snmp_api.c) and the SET its agent is working on
// (snmp_agent.c); no installed header declares them.
extern struct session_list* Sessions;
extern netsnmp_agent_session* netsnmp_processing_set;
}

// A session on which the agent takes requests, as init_master_agent opened
// it (before the direct path takes its requests over).
inline bool IsAgentSession(const session_list* listed) {
  return listed->session != nullptr && listed->session->callback == handle_snmp_packet;
}
