// host/service/: what the service runs once started: the event loop, the set of
// agents and their views, the standard MIB modules and the producers' group.
//
// The service's one thread: waits for net-snmp's sockets, the agents' trap
// events and the stop signals together, and dispatches whichever is ready.
// Descriptors are gathered in net-snmp's large descriptor sets, so any
// number of them works (the service raises its descriptor limit at start);
// the TCP guard bounds how many connections peers may hold.
//
// While every descriptor is one that stays what it is (datagram sockets,
// pipes, the agents' events, watches), they are waited on with epoll, kept
// registered from turn to turn: a UDP request costs one wait, not a poll of
// every descriptor. While a stream socket is among them (TCP, AgentX),
// whose descriptors come and go with connections, select waits instead.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <map>
#include <vector>

#include "host/service/agent_set.h"
#include "host/snmp/netsnmp.h"
#include "host/network/tcp_guard.h"
#include "host/network/trap_forwarder.h"

namespace ztq::host {

// Installs the SIGTERM/SIGINT handlers that end the loop, and SIGHUP, which
// asks for the reload handler between two turns. False when the signal pipe
// cannot be made.
bool InstallStopSignals();

class EventLoop {
 public:
  EventLoop(AgentSet& agents, TrapForwarder& traps, TcpGuard& guard);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until SIGTERM or SIGINT.
  void Run();
  // What SIGHUP does (runs in the loop's thread, between two turns).
  void OnReload(std::function<void()> reload) { onReload_ = std::move(reload); }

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
  // Whether a stop signal came (and takes it, noting a reload asked for).
  bool TakeStopSignal();
  // Sends the traps of every agent whose event is signalled or whose traps
  // may wait; `ready` says whether the descriptors were looked at.
  void ServeTraps(bool ready);
  // Calls SnmpExtensionTrap until it returns FALSE (at most kTrapsPerTurn
  // times) and sends each trap. True when the limit stopped it. A drain that
  // ended on a failure (the agent's queue busy) is tried again on a timer.
  bool DrainTraps(AgentLibrary& agent);
  // The drains due again, and when the next one is.
  struct DrainRetry {
    std::int64_t dueMs = 0;
    std::int64_t backoffMs = 0;
  };
  void ScheduleDrainRetry(const AgentLibrary& agent, bool failed);
  bool DrainRetryDue(const AgentLibrary& agent, std::int64_t nowMs) const;
  // net-snmp's reading, timeouts and alarms.
  void ServeSnmp(int ready);
  bool IsReady(int fd);
  // Waits for the turn's descriptors (in readable_), leaving the ready ones
  // there: the number ready, 0 at the timeout, -1 on an error.
  int WaitForReady(const Wait& wait);
  // Whether a descriptor is one that epoll may keep (not a stream socket).
  bool Steady(int fd);
  bool Register(const std::vector<int>& wanted);
  void ForgetRegistrations();

  AgentSet& agents_;
  TrapForwarder& traps_;
  TcpGuard& guard_;
  netsnmp_large_fd_set readable_{};
  // This turn's watch on hosts.allow and hosts.deny (host/network/hosts_access.h),
  // or -1.
  int hostsWatch_ = -1;
  int epoll_ = -1;
  std::vector<int> registered_;  // ascending
  std::vector<int> wanted_;      // this turn's descriptors
  std::vector<int> ready_;       // ... and those that are ready
  std::map<int, bool> steady_;   // the descriptors waited on, told apart once
  std::map<const AgentLibrary*, DrainRetry> drainRetries_;
  bool reloadAsked_ = false;     // SIGHUP came
  std::function<void()> onReload_;
};

}  // namespace ztq::host
