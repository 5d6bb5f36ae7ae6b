#include "host/network/tcp_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

TcpGuard configured;

// "maxTcpConnections N" and "tcpIdleTimeout SECONDS": whole numbers, the
// first at least 1.
bool ParseCount(const char* token, char* line, long low, long& value) {
  char* end = nullptr;
  errno = 0;
  long parsed = line != nullptr ? std::strtol(line, &end, 10) : 0;
  while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n')) ++end;
  if (line == nullptr || end == line || *end != '\0' || errno != 0 || parsed < low || parsed > 1000000) {
    config_perror((std::string(token) + " needs a whole number of at least " + std::to_string(low)).c_str());
    return false;
  }
  value = parsed;
  return true;
}

void ParseMaxConnections(const char* token, char* line) {
  long value = 0;
  if (ParseCount(token, line, 1, value)) configured = TcpGuard(static_cast<int>(value), configured.idleSeconds());
}

void ParseIdleTimeout(const char* token, char* line) {
  long value = 0;
  if (ParseCount(token, line, 0, value)) configured = TcpGuard(configured.maxConnections(), static_cast<int>(value));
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

std::string PeerText(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "an unknown peer";
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(peer).sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(PortOf(peer));
  }
  if (peer.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(PortOf(peer));
  }
  return "a local process";
}

}  // namespace

void TcpGuard::InstallConfigHandlers() {
  register_app_config_handler("maxTcpConnections", ParseMaxConnections, nullptr, "NUMBER");
  register_app_config_handler("tcpIdleTimeout", ParseIdleTimeout, nullptr, "SECONDS");
}

TcpGuard& TcpGuard::Configured() { return configured; }

TcpGuard::TcpGuard(int maxConnections, int idleSeconds) : maxConnections_(maxConnections), idleSeconds_(idleSeconds) {}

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
  auto found = connections_.find(fd);
  if (found != connections_.end()) found->second.lastActive = now_;
  auto other = others_.find(fd);
  if (other == others_.end() || other->second.stream) recheck_ = true;
}

bool TcpGuard::IsAcceptedConnection(int fd, std::string& peer) {
  if (SocketOption(fd, SO_TYPE) != SOCK_STREAM || SocketOption(fd, SO_ACCEPTCONN) != 0) return false;
  Endpoint local;
  local.length = sizeof local.address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local.address), &local.length) != 0) return false;
  for (const auto& [listenerFd, listener] : listeners_) {
    if (CameThrough(listener.address, local.address)) {
      peer = PeerText(fd);
      return true;
    }
  }
  return false;
}

void TcpGuard::End(int fd, Connection& connection, const char* why) {
  shutdown(fd, SHUT_RDWR);
  connection.ending = true;
  snmp_log(LOG_NOTICE, "TCP connection from %s closed: %s\n", connection.peer.c_str(), why);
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
        if (!agentx) listeners_[fd] = listener;
      }
    }
    std::string peer;
    if (listeners_.count(fd) == 0 && IsAcceptedConnection(fd, peer)) {
      connections_[fd] = Connection{inode, now_, now_, nextOrder_++, false, peer};
    } else {
      others_[fd] = Other{inode, SocketOption(fd, SO_TYPE) == SOCK_STREAM};
    }
  }
}

void TcpGuard::EndConnectionsOverLimits() {
  int open = 0;
  for (const auto& entry : connections_) open += entry.second.ending ? 0 : 1;
  if (open > maxConnections_) {
    std::vector<std::pair<std::uint64_t, int>> newest;
    for (const auto& [fd, connection] : connections_)
      if (!connection.ending) newest.push_back({connection.order, fd});
    std::sort(newest.rbegin(), newest.rend());
    std::string why = std::to_string(maxConnections_) + " connections are open, as many as maxTcpConnections allows";
    for (size_t i = 0; i < newest.size() && open > maxConnections_; ++i, --open)
      End(newest[i].second, connections_[newest[i].second], why.c_str());
  }
  if (idleSeconds_ <= 0) return;
  for (auto& [fd, connection] : connections_) {
    if (connection.ending || now_ - connection.lastActive < idleSeconds_) continue;
    std::string why = "nothing received for " + std::to_string(idleSeconds_) + " s (tcpIdleTimeout)";
    End(fd, connection, why.c_str());
  }
}

std::int64_t TcpGuard::SecondsToNextIdleEnd() const {
  std::int64_t next = -1;
  if (idleSeconds_ <= 0) return next;
  for (const auto& entry : connections_) {
    if (entry.second.ending) continue;
    std::int64_t left = std::max<std::int64_t>(0, entry.second.lastActive + idleSeconds_ - now_);
    if (next < 0 || left < next) next = left;
  }
  return next;
}

}  // namespace ztq::host
