// The agent address of the service's SNMPv1 traps: the machine's own IPv4
// address as net-snmp finds it (get_myaddr: the first interface that is up,
// running and not a loopback, 0 when there is none).
//
// Finding it costs a socket and five ioctl calls, which every trap used to
// pay before it could leave. The address is kept instead, and asked again
// exactly when it may have changed: the kernel reports every change of an
// interface's IPv4 addresses or of its state (up, running, renamed, added,
// removed) on an rtnetlink subscription, and a trap that finds a report
// pending (or reports lost to a full queue) asks again before it goes. A
// change that happened before a trap is taken is therefore always in that
// trap; between changes, a trap costs one receive that finds nothing. A
// timed refresh would instead send a stale address for up to its period.
//
// Where the kernel or a sandbox refuses the subscription, the address is
// asked for every trap, as net-snmp itself does.
#pragma once

#include <netinet/in.h>

#include <functional>

namespace ztq::host {

class TrapAgentAddress {
 public:
  using Query = std::function<in_addr_t()>;

  // net-snmp's get_myaddr, and the kernel's reports (subscribed at the first
  // trap).
  TrapAgentAddress();
  // `query` in place of get_myaddr, and `reports`, a datagram socket of
  // which every pending datagram counts as a report of a change (taken over
  // and closed; -1: no reports, the address is asked for every trap).
  TrapAgentAddress(Query query, int reports);
  ~TrapAgentAddress();
  TrapAgentAddress(const TrapAgentAddress&) = delete;
  TrapAgentAddress& operator=(const TrapAgentAddress&) = delete;

  // The address for the trap about to be sent, in network byte order.
  in_addr_t Get();
  // Whether changes are reported to it (known from the first Get on):
  // without, every trap asks.
  bool followsReports() const { return reports_ >= 0; }

 private:
  // Takes every pending report: whether the address may have changed.
  bool ChangeReported();

  Query query_;
  bool subscribe_ = false;  // subscribe at the first Get
  int reports_ = -1;
  bool known_ = false;
  in_addr_t address_ = 0;
};

}  // namespace ztq::host
