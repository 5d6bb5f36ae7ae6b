#include "host/network/tcp_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

TcpGuard configured;

// The directives' whole numbers, each at least `low`.
bool ParseCount(const char* token, char* line, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  long long parsed = line != nullptr ? std::strtoll(line, &end, 10) : 0;
  while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n')) ++end;
  if (line == nullptr || end == line || *end != '\0' || errno != 0 || parsed < low || parsed > high) {
    config_perror((std::string(token) + " needs a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high))
                      .c_str());
    return false;
  }
  value = parsed;
  return true;
}

void ParseMaxConnections(const char* token, char* line) {
  long long value = 0;
  if (ParseCount(token, line, 1, 1000000, value)) configured.limits().maxConnections = static_cast<int>(value);
}

void ParseMaxPerSource(const char* token, char* line) {
  long long value = 0;
  if (ParseCount(token, line, 1, 1000000, value)) configured.limits().maxPerSource = static_cast<int>(value);
}

void ParseIdleTimeout(const char* token, char* line) {
  long long value = 0;
  if (ParseCount(token, line, 0, 1000000, value)) configured.limits().idleSeconds = static_cast<int>(value);
}

void ParseMaxPartialBytes(const char* token, char* line) {
  long long value = 0;
  if (ParseCount(token, line, 1024, 1LL << 40, value)) configured.limits().maxPartialBytes = value;
}

int SocketOption(int fd, int option) {
  int value = 0;
  socklen_t length = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, option, &value, &length) != 0) return -1;
  return value;
}

ino_t InodeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

std::uint16_t PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// Whether a connection with local address `local` came through the listener
// bound to `listener`.
bool CameThrough(const sockaddr_storage& listener, const sockaddr_storage& local) {
  if (listener.ss_family == AF_UNIX || local.ss_family == AF_UNIX) {
    return listener.ss_family == local.ss_family &&
           std::strncmp(reinterpret_cast<const sockaddr_un&>(listener).sun_path,
                        reinterpret_cast<const sockaddr_un&>(local).sun_path, sizeof(sockaddr_un::sun_path)) == 0;
  }
  bool inet = [](int family) { return family == AF_INET || family == AF_INET6; }(listener.ss_family);
  return inet && PortOf(listener) != 0 && PortOf(listener) == PortOf(local);
}

// "192.0.2.7" or "2001:db8::7" for the source, with ":port" ("[...]:port")
// for the peer; a local socket's peers are all "a local process".
void PeerTexts(int fd, std::string& peer, std::string& source) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    peer = source = "an unknown peer";
    return;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(address).sin_addr, text, sizeof text);
    source = text;
    peer = source + ":" + std::to_string(PortOf(address));
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    source = text;
    peer = "[" + source + "]:" + std::to_string(PortOf(address));
  } else {
    peer = source = "a local process";
  }
}

// The receive of guarded stream transports: net-snmp's own, with the guard
// told what it read. Accepted connections copy their listener's transport,
// and with it this; the original is kept for each transport domain.
struct OriginalReceive {
  const oid* domain = nullptr;
  int (*receive)(netsnmp_transport*, void*, int, void**, int*) = nullptr;
};
std::vector<OriginalReceive> originalReceives;

int GuardedReceive(netsnmp_transport* transport, void* buffer, int size, void** opaque, int* opaqueLength) {
  for (const OriginalReceive& original : originalReceives) {
    if (original.domain != transport->domain) continue;
    int got = original.receive(transport, buffer, size, opaque, opaqueLength);
    if (got > 0) configured.Received(transport->sock, static_cast<const unsigned char*>(buffer), got);
    return got;
  }
  return -1;
}

// The listener's transport reads through GuardedReceive from now on.
void GuardListener(int fd) {
  for (session_list* listed = Sessions; listed != nullptr; listed = listed->next) {
    netsnmp_transport* transport = listed->transport;
    if (transport == nullptr || transport->sock != fd || transport->f_recv == nullptr ||
        transport->f_recv == GuardedReceive || (transport->flags & NETSNMP_TRANSPORT_FLAG_LISTEN) == 0)
      continue;
    bool known = false;
    for (const OriginalReceive& original : originalReceives)
      known = known || (original.domain == transport->domain && original.receive == transport->f_recv);
    // Another receive in the same domain: left as it is.
    for (const OriginalReceive& original : originalReceives)
      if (original.domain == transport->domain && original.receive != transport->f_recv) return;
    if (!known) originalReceives.push_back({transport->domain, transport->f_recv});
    transport->f_recv = GuardedReceive;
  }
}

}  // namespace

void TcpGuard::InstallConfigHandlers() {
  register_app_config_handler("maxTcpConnections", ParseMaxConnections, nullptr, "NUMBER");
  register_app_config_handler("maxTcpConnectionsPerSource", ParseMaxPerSource, nullptr, "NUMBER");
  register_app_config_handler("tcpIdleTimeout", ParseIdleTimeout, nullptr, "SECONDS");
  register_app_config_handler("maxTcpPartialBytes", ParseMaxPartialBytes, nullptr, "BYTES");
}

TcpGuard& TcpGuard::Configured() { return configured; }

void TcpGuard::LeaveAgentxAlone(const std::string& socket) {
  std::string address = socket;
  for (const char* transport : {"unix:", "tcp:", "tcp6:"})
    if (address.rfind(transport, 0) == 0) address.erase(0, std::strlen(transport));
  if (socket.rfind("tcp", 0) != 0) {
    agentxPath_ = address;
    return;
  }
  size_t colon = address.find_last_of(':');
  std::string port = colon == std::string::npos ? "" : address.substr(colon + 1);
  bool number = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos && port.size() <= 5;
  agentxPort_ = static_cast<std::uint16_t>(number ? std::stoi(port) : 705);
}

void TcpGuard::BeginTurn(std::int64_t now) {
  now_ = now;
  seen_.clear();
}

void TcpGuard::Watch(int fd) {
  // The event loop watches in ascending order; anything else is sorted in.
  if (seen_.empty() || seen_.back() < fd) {
    seen_.push_back(fd);
  } else {
    auto at = std::lower_bound(seen_.begin(), seen_.end(), fd);
    if (at == seen_.end() || *at != fd) seen_.insert(at, fd);
  }
}

void TcpGuard::Readable(int fd) {
  auto other = others_.find(fd);
  if (other == others_.end() || other->second.stream) recheck_ = true;
}

void TcpGuard::Received(int fd, const unsigned char* bytes, int length) {
  auto found = connections_.find(fd);
  if (found == connections_.end() || length <= 0) return;
  if (found->second.progress.Feed(bytes, static_cast<size_t>(length), now_) > 0) found->second.lastActive = now_;
}

bool TcpGuard::IsAcceptedConnection(int fd, std::string& peer, std::string& source) {
  if (SocketOption(fd, SO_TYPE) != SOCK_STREAM || SocketOption(fd, SO_ACCEPTCONN) != 0) return false;
  Endpoint local;
  local.length = sizeof local.address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local.address), &local.length) != 0) return false;
  for (const auto& [listenerFd, listener] : listeners_) {
    if (CameThrough(listener.address, local.address)) {
      PeerTexts(fd, peer, source);
      return true;
    }
  }
  return false;
}

void TcpGuard::End(int fd, Connection& connection, const std::string& why) {
  shutdown(fd, SHUT_RDWR);
  connection.ending = true;
  snmp_log(LOG_NOTICE, "TCP connection from %s closed: %s\n", connection.peer.c_str(), why.c_str());
}

void TcpGuard::EndTurn() {
  // What net-snmp no longer waits on is gone, or a descriptor used again.
  auto forget = [&](auto& table) {
    for (auto it = table.begin(); it != table.end();)
      it = std::binary_search(seen_.begin(), seen_.end(), it->first) ? std::next(it) : table.erase(it);
  };
  forget(connections_);
  forget(others_);
  forget(listeners_);
  if (recheck_ || seen_ != seenBefore_) IdentifyDescriptors();
  recheck_ = false;
  seenBefore_ = seen_;
  EndConnectionsOverLimits();
}

void TcpGuard::IdentifyDescriptors() {
  for (int fd : seen_) {
    ino_t inode = InodeOf(fd);
    auto connection = connections_.find(fd);
    if (connection != connections_.end() && connection->second.inode == inode) continue;
    auto other = others_.find(fd);
    if (other != others_.end() && other->second.inode == inode) continue;
    connections_.erase(fd);
    listeners_.erase(fd);
    if (SocketOption(fd, SO_ACCEPTCONN) == 1) {
      // net-snmp listens with a queue of 5: a burst of peers beyond that
      // waits a second for its connection to be taken again. The system's
      // queue length takes bursts (the limit above still holds).
      listen(fd, SOMAXCONN);
      Endpoint listener;
      listener.length = sizeof listener.address;
      bool agentx = false;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&listener.address), &listener.length) == 0) {
        const auto& local = reinterpret_cast<const sockaddr_un&>(listener.address);
        agentx = (agentxPort_ != 0 && PortOf(listener.address) == agentxPort_) ||
                 (!agentxPath_.empty() && listener.address.ss_family == AF_UNIX && agentxPath_ == local.sun_path);
        if (!agentx) {
          listeners_[fd] = listener;
          GuardListener(fd);
        }
      }
    }
    std::string peer, source;
    if (listeners_.count(fd) == 0 && IsAcceptedConnection(fd, peer, source)) {
      connections_[fd] = Connection{inode, now_, now_, nextOrder_++, false, peer, source, PduProgress()};
    } else {
      others_[fd] = Other{inode, SocketOption(fd, SO_TYPE) == SOCK_STREAM};
    }
  }
}

void TcpGuard::EndConnectionsOverLimits() {
  EndOverSourceLimits();
  EndOverTotalLimit();
  EndOverPartialBudget();
  EndIdle();
}

// A source beyond its share: its newest go.
void TcpGuard::EndOverSourceLimits() {
  std::map<std::string, std::vector<std::pair<std::uint64_t, int>>> bySource;
  for (const auto& [fd, connection] : connections_)
    if (!connection.ending) bySource[connection.source].push_back({connection.order, fd});
  for (auto& [source, open] : bySource) {
    if (static_cast<int>(open.size()) <= limits_.maxPerSource) continue;
    std::sort(open.rbegin(), open.rend());
    std::string why = std::to_string(limits_.maxPerSource) + " connections from " + source +
                      " are open, as many as maxTcpConnectionsPerSource allows";
    for (size_t i = 0; i + limits_.maxPerSource < open.size(); ++i)
      End(open[i].second, connections_[open[i].second], why);
  }
}

// Beyond the cap in all: the connection idle longest goes (the older of
// two idle as long), so that the newcomer is served.
void TcpGuard::EndOverTotalLimit() {
  std::vector<std::tuple<std::int64_t, std::uint64_t, int>> idlest;
  for (const auto& [fd, connection] : connections_)
    if (!connection.ending) idlest.emplace_back(connection.lastActive, connection.order, fd);
  if (static_cast<int>(idlest.size()) <= limits_.maxConnections) return;
  std::sort(idlest.begin(), idlest.end());
  std::string why = std::to_string(limits_.maxConnections) +
                    " connections are open, as many as maxTcpConnections allows, and this one was idle longest";
  for (size_t i = 0; i + limits_.maxConnections < idlest.size(); ++i)
    End(std::get<2>(idlest[i]), connections_[std::get<2>(idlest[i])], why);
}

// The partial requests together beyond the budget: the one begun longest
// ago goes first.
void TcpGuard::EndOverPartialBudget() {
  std::int64_t holding = 0;
  std::vector<std::tuple<std::int64_t, std::uint64_t, int>> oldest;
  for (const auto& [fd, connection] : connections_) {
    if (connection.ending || !connection.progress.partial()) continue;
    holding += static_cast<std::int64_t>(connection.progress.holding());
    oldest.emplace_back(connection.progress.since(), connection.order, fd);
  }
  if (holding <= limits_.maxPartialBytes) return;
  std::sort(oldest.begin(), oldest.end());
  for (const auto& [since, order, fd] : oldest) {
    if (holding <= limits_.maxPartialBytes) break;
    Connection& connection = connections_[fd];
    std::string why = "the requests still arriving would hold " + std::to_string(holding) +
                      " bytes, more than maxTcpPartialBytes (" + std::to_string(limits_.maxPartialBytes) +
                      ") allows, and this one began longest ago";
    holding -= static_cast<std::int64_t>(connection.progress.holding());
    End(fd, connection, why);
  }
}

void TcpGuard::EndIdle() {
  if (limits_.idleSeconds <= 0) return;
  for (auto& [fd, connection] : connections_) {
    if (connection.ending || now_ - connection.lastActive < limits_.idleSeconds) continue;
    End(fd, connection, "no request received for " + std::to_string(limits_.idleSeconds) + " s (tcpIdleTimeout)");
  }
}

std::int64_t TcpGuard::SecondsToNextIdleEnd() const {
  std::int64_t next = -1;
  if (limits_.idleSeconds <= 0) return next;
  for (const auto& entry : connections_) {
    if (entry.second.ending) continue;
    std::int64_t left = std::max<std::int64_t>(0, entry.second.lastActive + limits_.idleSeconds - now_);
    if (next < 0 || left < next) next = left;
  }
  return next;
}

}  // namespace ztq::host
