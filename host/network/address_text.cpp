#include "host/network/address_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

struct Kept {
  const netsnmp_transport* transport = nullptr;
  std::string address;  // the transport's data for the sender, as bytes
  std::string text;
};
Kept kept;

char* KeptUdpAddressText(netsnmp_transport* transport, const void* data, int length) {
  // Without a sender the transport's own address is written; with
  // host names the text depends on the resolver: neither is kept.
  if (data == nullptr || length <= 0 || (transport->flags & NETSNMP_TRANSPORT_FLAG_HOSTNAME) != 0)
    return netsnmp_udp_fmtaddr(transport, data, length);
  const char* bytes = static_cast<const char*>(data);
  if (kept.transport == transport && kept.address.size() == static_cast<size_t>(length) &&
      std::memcmp(kept.address.data(), bytes, kept.address.size()) == 0)
    return strdup(kept.text.c_str());
  char* text = netsnmp_udp_fmtaddr(transport, data, length);
  if (text == nullptr) return nullptr;
  kept.transport = transport;
  kept.address.assign(bytes, static_cast<size_t>(length));
  kept.text = text;
  return text;
}

}  // namespace

void KeepAddressTexts() {
  for (session_list* listed = Sessions; listed != nullptr; listed = listed->next) {
    netsnmp_transport* transport = listed->transport;
    if (!IsAgentSession(listed) || transport == nullptr) continue;
    if (transport->f_fmtaddr == netsnmp_udp_fmtaddr) transport->f_fmtaddr = KeptUdpAddressText;
  }
}

}  // namespace ztq::host
