// The service's answers in BER without net-snmp's encoder: an SNMPv1 or
// SNMPv2c response encoded byte for byte as net-snmp 5.9.3's snmp_build
// encodes it (its reverse encoding: fewest bytes for every length and
// number), at a fraction of its calls per byte. What it is not sure to
// encode alike it leaves to snmp_build.
#pragma once

#include "host/snmp/netsnmp.h"

namespace ztq::host {

// Encodes `pdu` at the start of *buffer, growing the buffer with realloc as
// snmp_build does, and sets *length: a realloc build hook's packet. It does
// to the PDU and the session what snmp_build does (a defaulted error status
// and index become 0, the session's errors are cleared).
//
// Returns false, having changed nothing but the buffer (its bytes, and its
// size where it grew), where snmp_build must build it:
// another version or PDU type, forward encoding (net-snmp's setting, or a
// GETBULK answer it may cut short), net-snmp's debugging on (its dump of
// the encoding), a value type or identifier snmp_build refuses or treats
// specially, a number it truncates to 32 bits, a value with no bytes
// behind its length, or no memory for the buffer.
bool EncodeResponseAsSnmpBuild(netsnmp_session* session, netsnmp_pdu* pdu, u_char** buffer, size_t* bufferLength,
                               size_t* length);

}  // namespace ztq::host
