// Sends the agents' traps to the sinks of the configuration.
//
// SNMPv1 sinks ("trapsink", --trapsink) are the forwarder's own, so that a v1
// trap goes out exactly as the agent built it: its enterprise, generic and
// specific numbers, its time stamp and its bindings. Every other sink
// (trap2sink, informsink, trapsess, an AgentX master) is net-snmp's, and gets
// the SNMPv2 form that RFC 3584 translates the v1 trap into: sysUpTime.0 =
// the time stamp, snmpTrapOID.0 = enterprise.0.specific (or the standard trap
// for generic 0-5), the bindings, and snmpTrapEnterprise.0 = the enterprise.
#pragma once

#include <string>
#include <vector>

#include "host/agents/agent_types.h"
#include "host/snmp/netsnmp.h"
#include "host/network/trap_agent_address.h"

namespace ztq::host {

class TrapForwarder {
 public:
  TrapForwarder();
  ~TrapForwarder();
  TrapForwarder(const TrapForwarder&) = delete;
  TrapForwarder& operator=(const TrapForwarder&) = delete;

  // Takes over net-snmp's "trapsink" directive. After init_agent, before
  // init_snmp reads the configuration. A new read of the configuration
  // closes every SNMPv1 sink first.
  void InstallConfigHandlers();

  // A v1 sink: HOST[:PORT] in net-snmp's transport syntax, with a community.
  bool AddV1Sink(const std::string& address, const std::string& community);
  // A v2c sink, through net-snmp's own trap2sink handling.
  static void AddV2Sink(const std::string& address, const std::string& community);

  // Sends one trap. `fallbackEnterprise` (the agent's view) stands in for an
  // empty enterprise.
  void Send(const TrapRecord& trap, const SubIds& fallbackEnterprise);

  void CloseSinks();

 private:
  struct Sink {
    std::string address;
    netsnmp_session* session;
  };
  static void ParseTrapSinkLine(const char* token, char* line);
  static void ReleaseTrapSinks();
  void SendVersion1(const TrapRecord& trap, const SubIds& enterprise);
  void SendVersion2(const TrapRecord& trap, const SubIds& enterprise);

  std::vector<Sink> sinks_;
  TrapAgentAddress agentAddress_;  // of the SNMPv1 traps
  static TrapForwarder* configuring_;
};

}  // namespace ztq::host
