#include "host/network/trap_agent_address.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {
// Reports taken in one Get; more still pending are taken at the next trap,
// which asks again anyway.
constexpr int kMostReportsPerTrap = 64;

// A subscription to the kernel's reports of changed links and IPv4
// addresses, or -1.
int SubscribeToChanges() {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

TrapAgentAddress::TrapAgentAddress() : query_([] { return get_myaddr(); }), subscribe_(true) {}

TrapAgentAddress::TrapAgentAddress(Query query, int reports) : query_(std::move(query)), reports_(reports) {}

TrapAgentAddress::~TrapAgentAddress() {
  if (reports_ >= 0) close(reports_);
}

in_addr_t TrapAgentAddress::Get() {
  if (subscribe_) {
    subscribe_ = false;
    // Before the first question, so that a change while it is asked is
    // reported.
    reports_ = SubscribeToChanges();
    if (reports_ < 0)
      snmp_log(LOG_INFO, "no reports of address changes from the kernel: the SNMPv1 agent address is looked up "
                         "for every trap\n");
  }
  // Reports first, then the question: a change after the question is
  // reported for the next trap.
  if (!known_ || ChangeReported()) {
    address_ = query_();
    known_ = true;
  }
  return address_;
}

bool TrapAgentAddress::ChangeReported() {
  if (reports_ < 0) return true;
  bool reported = false;
  char report[8192];
  for (int taken = 0; taken < kMostReportsPerTrap; ++taken) {
    ssize_t length = recv(reports_, report, sizeof report, MSG_DONTWAIT | MSG_TRUNC);
    if (length >= 0) {
      reported = true;
      continue;
    }
    if (errno == EINTR) continue;
    // Nothing more pending; anything else (ENOBUFS: reports were lost) may
    // hide a change.
    return reported || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
  return true;
}

}  // namespace ztq::host
