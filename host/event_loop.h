// The service's one thread: waits for net-snmp's sockets, the agents' trap
// events and the stop signals together, and dispatches whichever is ready.
// Descriptors are waited on in net-snmp's large descriptor sets, so any
// number of them works (the service raises its descriptor limit at start);
// the TCP guard bounds how many connections peers may hold.
#pragma once

#include <cstdint>

#include "host/agent_set.h"
#include "host/netsnmp.h"
#include "host/tcp_guard.h"
#include "host/trap_forwarder.h"

namespace ztq::host {

// Installs the SIGTERM/SIGINT handlers that end the loop. False when the
// signal pipe cannot be made.
bool InstallStopSignals();

class EventLoop {
 public:
  EventLoop(AgentSet& agents, TrapForwarder& traps, TcpGuard& guard);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until SIGTERM or SIGINT.
  void Run();

 private:
  struct Wait {
    int width = 0;
    timeval timeout{};
    bool block = true;
  };
  // The descriptors and the timeout of one turn.
  Wait Gather();
  Wait GatherSnmp();
  void GatherTrapEvents(Wait& wait);
  void Add(int fd, Wait& wait);
  // Waits no longer than `limit`.
  static void WaitAtMost(const timeval& limit, Wait& wait);
  // Whether a stop signal came (and takes it).
  bool TakeStopSignal();
  // Sends the traps of every agent whose event is signalled or whose traps
  // may wait; `ready` says whether the descriptors were looked at.
  void ServeTraps(bool ready);
  // Calls SnmpExtensionTrap until it returns FALSE (at most kTrapsPerTurn
  // times) and sends each trap. True when the limit stopped it.
  bool DrainTraps(AgentLibrary& agent);
  // net-snmp's reading, timeouts and alarms.
  void ServeSnmp(int ready);
  bool IsReady(int fd);

  AgentSet& agents_;
  TrapForwarder& traps_;
  TcpGuard& guard_;
  netsnmp_large_fd_set readable_{};
};

}  // namespace ztq::host
