#include "host/network/udp_listeners.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/fairness/source_turns.h"
#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

// Datagrams read with one system call: the one net-snmp asked for and
// those waiting behind it.
constexpr unsigned kBatch = 32;
constexpr size_t kLargestDatagram = 65536;
// Datagrams read in one receive at most, so that a turn stays short.
constexpr int kMostPerReceive = 1024;

// Dropped requests are told in the log at most this often.
constexpr std::int64_t kDropReportSeconds = 60;

struct Listener {
  const netsnmp_transport* transport = nullptr;
  sockaddr_in bound{};          // the socket's own address, as getsockname gives it
  bool boundToDevice = false;  // SO_BINDTODEVICE names an interface
  SourceTurns waiting;             // read, not yet served
  std::uint64_t droppedReported = 0;
  std::int64_t reportedAt = 0;
};

std::int64_t SecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// What the turns dropped since the last report, once a minute at most.
void ReportDropped(Listener& listener) {
  std::uint64_t dropped = listener.waiting.dropped();
  if (dropped == listener.droppedReported) return;
  std::int64_t now = SecondsNow();
  if (listener.reportedAt != 0 && now - listener.reportedAt < kDropReportSeconds) return;
  char port[16];
  std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(ntohs(listener.bound.sin_port)));
  snmp_log(LOG_WARNING,
           "UDP port %s: %llu requests dropped unanswered: their senders had more waiting than their share "
           "(%zu each), the oldest of the sender with most waiting dropped first\n",
           port, static_cast<unsigned long long>(dropped - listener.droppedReported), SourceTurns::kPerSource);
  listener.droppedReported = dropped;
  listener.reportedAt = now;
}

// Few, and fixed once the agent listens.
std::vector<Listener> listeners;

Listener* ListenerOf(const netsnmp_transport* transport) {
  for (Listener& listener : listeners)
    if (listener.transport == transport) return &listener;
  return nullptr;
}

// Where each datagram of a batch goes, and its addresses.
struct Slot {
  netsnmp_indexed_addr_pair pair{};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  iovec part{};
};

// The addresses of a received datagram: the sender's, and the one it came
// to with its interface (IP_PKTINFO).
void FillPair(const Listener& listener, const msghdr& message, netsnmp_indexed_addr_pair& pair) {
  pair.local_addr.sin = listener.bound;
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
       item = CMSG_NXTHDR(const_cast<msghdr*>(&message), item)) {
    if (item->cmsg_level != SOL_IP || item->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info;
    std::memcpy(&info, CMSG_DATA(item), sizeof info);
    pair.local_addr.sin.sin_addr = info.ipi_addr;
    pair.if_index = info.ipi_ifindex;
  }
}

std::string SourceOf(const netsnmp_indexed_addr_pair& pair) {
  return std::string(reinterpret_cast<const char*>(&pair.remote_addr.sin.sin_addr), sizeof(in_addr));
}

// One batch from the socket: the first datagram into `buffer` when
// `direct`, the others (all of them otherwise) to their sources' turns.
// The number read, or -1 with errno; for a direct one `pair` and
// `directLength` filled.
int ReadOneBatch(Listener& listener, bool direct, void* buffer, int size, netsnmp_indexed_addr_pair* pair,
                 int* directLength) {
  static Slot slots[kBatch];
  static mmsghdr messages[kBatch];
  static std::vector<char>* spare = new std::vector<char>(kLargestDatagram * kBatch);
  for (unsigned i = 0; i < kBatch; ++i) {
    Slot& slot = slots[i];
    slot.pair = netsnmp_indexed_addr_pair{};
    slot.part = direct && i == 0 ? iovec{buffer, static_cast<size_t>(size)}
                                 : iovec{spare->data() + i * kLargestDatagram, kLargestDatagram};
    msghdr& message = messages[i].msg_hdr;
    message = msghdr{};
    message.msg_name = &slot.pair.remote_addr;
    message.msg_namelen = sizeof slot.pair.remote_addr;
    message.msg_iov = &slot.part;
    message.msg_iovlen = 1;
    message.msg_control = slot.control;
    message.msg_controllen = sizeof slot.control;
    messages[i].msg_len = 0;
  }
  int got;
  do {
    got = recvmmsg(listener.transport->sock, messages, kBatch, MSG_DONTWAIT, nullptr);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return got;
  for (int i = 0; i < got; ++i) FillPair(listener, messages[i].msg_hdr, slots[i].pair);
  for (int i = direct ? 1 : 0; i < got; ++i) {
    WaitingRequest request;
    request.bytes.assign(static_cast<const char*>(slots[i].part.iov_base), messages[i].msg_len);
    request.envelope.assign(reinterpret_cast<const char*>(&slots[i].pair), sizeof slots[i].pair);
    listener.waiting.Add(SourceOf(slots[i].pair), std::move(request));
  }
  if (direct) {
    *pair = slots[0].pair;
    *directLength = static_cast<int>(messages[0].msg_len);
  }
  return got;
}

// Reads what waits on the socket, batch by batch until it is empty (at
// most kMostPerReceive): a sender faster than the service answers then
// finds room in the socket for everyone else's requests, and the excess is
// dropped from its own turn. The first datagram goes into `buffer` when
// nothing was waiting to be served (answered at once, as without the
// turns). Its length (and `pair` filled), 0 when all went to the turns, or
// -1 with errno when nothing could be read.
int ReadWaiting(Listener& listener, void* buffer, int size, netsnmp_indexed_addr_pair& pair) {
  bool direct = listener.waiting.empty();
  int directLength = 0;
  int got = ReadOneBatch(listener, direct, buffer, size, &pair, &directLength);
  if (got <= 0) return got < 0 ? -1 : 0;
  for (int read = got; got == static_cast<int>(kBatch) && read < kMostPerReceive; read += got)
    got = ReadOneBatch(listener, false, nullptr, 0, nullptr, nullptr);
  ReportDropped(listener);
  return direct ? directLength : 0;
}

// The next source's request into `buffer`: its length, or -1 when none waits.
int ServeWaiting(Listener& listener, void* buffer, int size, netsnmp_indexed_addr_pair& pair) {
  WaitingRequest request;
  if (!listener.waiting.Next(request) || request.envelope.size() != sizeof pair) {
    errno = EAGAIN;
    return -1;
  }
  std::memcpy(&pair, request.envelope.data(), sizeof pair);
  size_t length = std::min(request.bytes.size(), static_cast<size_t>(size));
  std::memcpy(buffer, request.bytes.data(), length);
  return static_cast<int>(length);
}

int Receive(netsnmp_transport* transport, void* buffer, int size, void** opaque, int* opaqueLength) {
  Listener* listener = ListenerOf(transport);
  auto* pair = static_cast<netsnmp_indexed_addr_pair*>(calloc(1, sizeof(netsnmp_indexed_addr_pair)));
  if (listener == nullptr || pair == nullptr || transport->sock < 0 || size <= 0) {
    free(pair);
    *opaque = nullptr;
    *opaqueLength = 0;
    return -1;
  }
  int got = ReadWaiting(*listener, buffer, size, *pair);
  if (got == 0 || (got < 0 && !listener->waiting.empty())) got = ServeWaiting(*listener, buffer, size, *pair);
  *opaque = pair;
  *opaqueLength = sizeof(netsnmp_indexed_addr_pair);
  return got;
}

// An answer goes out from the address its request came to; where the
// kernel refuses that source (a broadcast request), from the interface the
// request came in on, and at last without either.
ssize_t SendFrom(int fd, const Listener& listener, const netsnmp_indexed_addr_pair& pair, const void* data,
                 int length) {
  iovec part{const_cast<void*>(data), static_cast<size_t>(length)};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in*>(&pair.remote_addr.sin);
  message.msg_namelen = sizeof(sockaddr_in);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const in_addr source = pair.local_addr.sin.sin_addr;
  if (source.s_addr == INADDR_ANY) return sendmsg(fd, &message, MSG_DONTWAIT);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* item = CMSG_FIRSTHDR(&message);
  item->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  item->cmsg_level = SOL_IP;
  item->cmsg_type = IP_PKTINFO;
  in_pktinfo info{};
  info.ipi_spec_dst = source;
  std::memcpy(CMSG_DATA(item), &info, sizeof info);
  // A socket bound to a device (a VRF) sends as the device routes it: a
  // source address would override that.
  ssize_t sent = listener.boundToDevice ? sendto(fd, data, static_cast<size_t>(length), MSG_DONTWAIT,
                                                 &pair.remote_addr.sa, sizeof(sockaddr))
                                        : sendmsg(fd, &message, MSG_DONTWAIT);
  if (sent >= 0 || errno != EINVAL) return sent;
  info = in_pktinfo{};
  info.ipi_ifindex = pair.if_index;
  std::memcpy(CMSG_DATA(item), &info, sizeof info);
  sent = sendmsg(fd, &message, MSG_DONTWAIT);
  if (sent >= 0 || errno != EINVAL) return sent;
  message.msg_control = nullptr;
  message.msg_controllen = 0;
  return sendmsg(fd, &message, MSG_DONTWAIT);
}

int Send(netsnmp_transport* transport, const void* buffer, int size, void** opaque, int* opaqueLength) {
  const Listener* listener = ListenerOf(transport);
  // Only an answer to a datagram this listener received carries its pair;
  // anything else is net-snmp's to send.
  if (listener == nullptr || opaque == nullptr || *opaque == nullptr || opaqueLength == nullptr ||
      *opaqueLength != static_cast<int>(sizeof(netsnmp_indexed_addr_pair)) || transport->sock < 0)
    return netsnmp_udpbase_send(transport, buffer, size, opaque, opaqueLength);
  const auto& pair = *static_cast<const netsnmp_indexed_addr_pair*>(*opaque);
  ssize_t sent;
  do {
    sent = SendFrom(transport->sock, *listener, pair, buffer, size);
  } while (sent < 0 && errno == EINTR);
  return static_cast<int>(sent);
}

// An agent session's transport, as net-snmp's IPv4 UDP opens it.
bool IsIpv4UdpListener(const session_list* listed) {
  const netsnmp_transport* transport = listed->transport;
  return IsAgentSession(listed) && transport != nullptr && transport->sock >= 0 &&
         transport->f_recv == netsnmp_udpbase_recv &&
         transport->f_send == netsnmp_udpbase_send && transport->domain != nullptr &&
         netsnmp_oid_equals(transport->domain, transport->domain_length, netsnmpUDPDomain, netsnmpUDPDomain_len) ==
             0;
}

}  // namespace

bool UdpRequestsWaiting() {
  for (const Listener& listener : listeners)
    if (!listener.waiting.empty()) return true;
  return false;
}

int MarkListenersWithRequestsWaiting(netsnmp_large_fd_set* readable) {
  int marked = 0;
  for (const Listener& listener : listeners) {
    if (listener.waiting.empty() || listener.transport->sock < 0) continue;
    if (!NETSNMP_LARGE_FD_ISSET(listener.transport->sock, readable)) {
      NETSNMP_LARGE_FD_SET(listener.transport->sock, readable);
      ++marked;
    }
  }
  return marked;
}

int KeepUdpListenerAddresses() {
  int taken = 0;
  for (session_list* listed = Sessions; listed != nullptr; listed = listed->next) {
    netsnmp_transport* transport = listed->transport;
    if (!IsIpv4UdpListener(listed) || ListenerOf(transport) != nullptr) continue;
    Listener listener;
    listener.transport = transport;
    socklen_t length = sizeof listener.bound;
    if (getsockname(transport->sock, reinterpret_cast<sockaddr*>(&listener.bound), &length) != 0 ||
        listener.bound.sin_family != AF_INET)
      continue;
    char device[IFNAMSIZ] = {};
    socklen_t deviceLength = sizeof device;
    if (getsockopt(transport->sock, SOL_SOCKET, SO_BINDTODEVICE, device, &deviceLength) != 0) continue;
    listener.boundToDevice = deviceLength > 0;
    listeners.push_back(listener);
    transport->f_recv = Receive;
    transport->f_send = Send;
    ++taken;
  }
  return taken;
}

}  // namespace ztq::host
