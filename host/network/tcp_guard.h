// host/network/: what crosses the network beside net-snmp's own work: the UDP
// listeners, the guard of TCP connections, TCP wrappers' answers, senders'
// addresses, and the traps sent to the sinks.
//
// Keeps TCP (and other stream) peers from holding the service's descriptors
// and memory, and one source from crowding out the others:
// - at most `maxPerSource` connections from one address (a local socket's
//   peers are one source): beyond that the source's newest is closed;
// - at most `maxConnections` in all: beyond that the connection idle
//   longest is closed, so that a newcomer always gets its turn;
// - a connection that completes no request for `idleSeconds` is closed;
//   only a whole message starts its timer again, not a byte;
// - the requests still arriving hold at most `maxPartialBytes` in all (each
//   counted at the length it declares, what net-snmp holds once it came):
//   beyond that the connection whose request began longest ago is closed.
// net-snmp accepts and serves the connections; the guard reads along what
// net-snmp reads from them (it takes over their receive, which each
// accepted connection copies from its listener) and only ends them, by
// shutting the socket down so that net-snmp reads the end and releases it
// as it does when the peer closes. Its listeners get the system's
// connection queue length (net-snmp asks for 5).
//
// Directives: "maxTcpConnections N" (default 256), "maxTcpConnectionsPerSource
// N" (default 8), "tcpIdleTimeout SECONDS" (default 300; 0 keeps idle
// connections open) and "maxTcpPartialBytes BYTES" (default 4 MiB).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/fairness/pdu_progress.h"

namespace ztq::host {

class TcpGuard {
 public:
  struct Limits {
    int maxConnections = 256;
    int maxPerSource = 8;
    int idleSeconds = 300;
    std::int64_t maxPartialBytes = 4 << 20;
  };

  // Takes the directives. After init_agent, before init_snmp.
  static void InstallConfigHandlers();
  // The guard with the limits the configuration set.
  static TcpGuard& Configured();

  TcpGuard() = default;
  explicit TcpGuard(const Limits& limits) : limits_(limits) {}

  // Leaves alone the connections of AgentX subagents when the service is an
  // AgentX master ("master agentx"): `socket` is its AgentX socket as net-snmp
  // writes it ("/var/agentx/master", "tcp:localhost:705").
  void LeaveAgentxAlone(const std::string& socket);

  // The descriptors net-snmp waits on, once per turn of the event loop (the
  // descriptors it no longer has are forgotten). `now` in seconds. Each is
  // told apart (connection, listener, other) when it first appears, and
  // again only after a turn that could have closed or opened one: a stream
  // descriptor had something to read (net-snmp accepts, reads the end of a
  // connection) or the set of descriptors changed. Datagrams never do: a
  // UDP request costs the guard no system call.
  void BeginTurn(std::int64_t now);
  void Watch(int fd);
  // A watched descriptor had something to read.
  void Readable(int fd);
  // Ends the connections over the limits and the idle ones.
  void EndTurn();
  // Bytes net-snmp read from connection `fd` (through the receive the
  // guard gives the listeners' transports).
  void Received(int fd, const unsigned char* bytes, int length);

  // Seconds until the first open connection has been idle too long, or -1
  // when none can be (the event loop waits no longer than that).
  std::int64_t SecondsToNextIdleEnd() const;

  int connections() const { return static_cast<int>(connections_.size()); }
  const Limits& limits() const { return limits_; }
  Limits& limits() { return limits_; }

 private:
  struct Connection {
    ino_t inode = 0;
    std::int64_t since = 0;       // when first seen
    std::int64_t lastActive = 0;  // accepted, or its last whole request
    std::uint64_t order = 0;      // to tell the newest
    bool ending = false;
    std::string peer;
    std::string source;           // the peer's address without its port
    PduProgress progress;
  };
  struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
  };
  bool IsAcceptedConnection(int fd, std::string& peer, std::string& source);
  void IdentifyDescriptors();
  void EndConnectionsOverLimits();
  void EndOverSourceLimits();
  void EndOverTotalLimit();
  void EndOverPartialBudget();
  void EndIdle();
  void End(int fd, Connection& connection, const std::string& why);

  Limits limits_;
  std::int64_t now_ = 0;
  std::uint64_t nextOrder_ = 0;
  std::map<int, Connection> connections_;
  std::vector<int> seen_;       // watched this turn, ascending
  std::vector<int> seenBefore_;  // ... and the turn before
  bool recheck_ = true;       // descriptors may have been closed or opened
  struct Other {
    ino_t inode = 0;
    bool stream = false;
  };
  std::map<int, Other> others_;  // descriptors known not to be accepted connections
  std::map<int, Endpoint> listeners_;
  std::string agentxPath_;
  std::uint16_t agentxPort_ = 0;
};

}  // namespace ztq::host
