// A walk's request that the direct path began and then handed to net-snmp's
// handler chain (its answers left the agent's view part-way) is answered
// again there from its first binding on. The answers the direct path had
// already found for it go along: each is the next variable after the name
// before it, so while net-snmp asks the agent for the next variable after
// exactly those names, in that order, the answers come from them instead of
// from the agent a second time. The first question out of that order ends
// it; it lasts for the one request, while the object lives.
#pragma once

#include "host/agents/agent_library.h"
#include "host/snmp/netsnmp.h"

namespace ztq::host {

class HandedOverAnswers {
 public:
  // `answers`, in order, follow `first` in `agent`'s view; they must stay as
  // they are while this object lives.
  HandedOverAnswers(const AgentLibrary& agent, const oid* first, size_t firstLength,
                    const netsnmp_variable_list* answers);
  ~HandedOverAnswers();
  HandedOverAnswers(const HandedOverAnswers&) = delete;
  HandedOverAnswers& operator=(const HandedOverAnswers&) = delete;

  // The answer to "the next variable after `name`" asked of `agent`, when it
  // is the next one handed over; else null (and nothing more is handed over).
  static const netsnmp_variable_list* Take(const AgentLibrary& agent, const oid* name, size_t length);
};

}  // namespace ztq::host
