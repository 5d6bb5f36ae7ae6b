// The UDP sockets ztq-snmpd listens on, with what never changes about them
// asked once.
//
// For every datagram net-snmp's UDP transport receives it asks the kernel
// for the socket's own address (getsockname: the port, for its log lines;
// the address comes with the datagram), and for every answer it sends
// whether the socket is bound to a device (getsockopt SO_BINDTODEVICE:
// then it sends without naming the source address). A listening socket's
// address and device binding are set when net-snmp opens it and never
// change, so for the agent's IPv4 UDP listeners both are asked once, at
// start-up, and the transport's receive and send do the rest as net-snmp's
// do: the destination address and interface of each datagram from
// IP_PKTINFO, the answer sent from that address, and sent again without it
// when the kernel refuses the source (a broadcast request).
//
// Requests are served per source in turn (host/fairness/source_turns.h):
// each receive reads all that waits on the socket (up to 1024 datagrams),
// in batches of 32 a system call; when nothing was waiting before, the
// first datagram is served at once, the rest join their senders' turns. A
// sender that floods thus waits behind every other sender's next request,
// its oldest are dropped when it has more than its share waiting, and the
// socket, emptied at every turn, has room for the others' requests as long
// as the service reads faster than the flood comes (a flood faster than
// that fills the socket between two turns, and the system drops what finds
// it full, from every sender alike).
//
// Other transports (IPv6, TCP, Unix sockets, the trap sinks) are left as
// they are.
#pragma once

#include "host/snmp/netsnmp.h"

namespace ztq::host {

// Whether requests read from a listener wait to be served (the event loop
// then waits for nothing before its next turn).
bool UdpRequestsWaiting();
// Marks in `readable` the listeners with requests waiting, so that net-snmp
// reads them this turn; how many it marked that were not marked already.
int MarkListenersWithRequestsWaiting(netsnmp_large_fd_set* readable);

// Takes over receive and send of the agent sessions' IPv4 UDP listeners.
// After init_master_agent. Returns how many it took over.
int KeepUdpListenerAddresses();

}  // namespace ztq::host
