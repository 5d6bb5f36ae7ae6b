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
// Other transports (IPv6, TCP, Unix sockets, the trap sinks) are left as
// they are.
#pragma once

namespace ztq::host {

// Takes over receive and send of the agent sessions' IPv4 UDP listeners.
// After init_master_agent. Returns how many it took over.
int KeepUdpListenerAddresses();

}  // namespace ztq::host
