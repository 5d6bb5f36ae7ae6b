// The text of the sender's address, kept. net-snmp writes the address of
// every packet it receives as a text ("UDP: [192.0.2.7]:40000->
// [127.0.0.1]:161", the transport's fmtaddr) for TCP wrappers and for its
// address cache, and throws it away. For the UDP transports of the agent
// the text of the last sender is kept and handed out again while the same
// sender asks (a walk comes from one address and port). The text is the
// transport's own, so nothing changes but the work.
#pragma once

namespace ztq::host {

// Over the agent's UDP (IPv4) transports, once they are open
// (init_master_agent).
void KeepAddressTexts();

}  // namespace ztq::host
