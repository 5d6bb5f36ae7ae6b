// The agent's traps as plain rows, for the module tests: the test process
// starts the agent as the SNMP service, raises every event type that
// SnmpExtensionNotify accepts and takes the trap of each.
#pragma once

#include <memory>
#include <vector>

struct TrapRow {
  int eventType;
  int specific;
  std::vector<std::vector<unsigned long>> bindings;  // binding identifiers in order
};

class AgentService {
 public:
  AgentService();  // fresh prefix, attach and start-up
  ~AgentService();
  std::vector<TrapRow> RaiseEveryEvent();

 private:
  struct Service;
  std::unique_ptr<Service> service_;
};
