#include "host/snmp/answer_sender.h"

#include <cerrno>
#include <cstdlib>

extern "C" {
// snmp_api.c: builds a PDU with the session's hooks or snmp_build; no
// installed header declares it.
int netsnmp_build_packet(struct snmp_internal_session* internal, netsnmp_session* session, netsnmp_pdu* pdu,
                         u_char** buffer, size_t* bufferLength, u_char** packet, size_t* length);
}

namespace ztq::host {

namespace {

// Grown by the encoder as answers need; never shrunk.
u_char* buffer = nullptr;
size_t bufferLength = 0;

}  // namespace

SendOutcome SendAnswer(netsnmp_session* session, netsnmp_pdu* answer) {
  auto* listed = static_cast<session_list*>(snmp_sess_pointer(session));
  if (listed == nullptr || listed->session == nullptr || listed->internal == nullptr || listed->transport == nullptr)
    return SendOutcome::kFailed;
  netsnmp_transport* transport = listed->transport;
  session->s_snmp_errno = 0;
  session->s_errno = 0;
  answer->flags &= ~UCD_MSG_FLAG_EXPECT_RESPONSE;
  if (answer->msgMaxSize == 0) {
    answer->msgMaxSize = netsnmp_max_send_msg_size();
    if (answer->msgMaxSize > static_cast<long>(transport->msgMaxSize))
      answer->msgMaxSize = static_cast<long>(transport->msgMaxSize);
    if (answer->msgMaxSize > static_cast<long>(session->sndMsgMaxSize))
      answer->msgMaxSize = static_cast<long>(session->sndMsgMaxSize);
  }
  if (buffer == nullptr) {
    buffer = static_cast<u_char*>(malloc(SNMP_MIN_MAX_LEN));
    if (buffer == nullptr) {
      session->s_snmp_errno = SNMPERR_MALLOC;
      return SendOutcome::kFailed;
    }
    bufferLength = SNMP_MIN_MAX_LEN;
  }
  u_char* packet = nullptr;
  size_t length = 0;
  // An SNMPv3 answer larger than its msgMaxSize already fails to build
  // (the security model's own check), with the same error.
  if (netsnmp_build_packet(listed->internal, session, answer, &buffer, &bufferLength, &packet, &length) != 0)
    return session->s_snmp_errno == SNMPERR_TOO_LONG ? SendOutcome::kTooBig : SendOutcome::kFailed;
  // As snmp_send does for every answer: one that does not fit is not sent.
  if (length > static_cast<size_t>(answer->msgMaxSize)) {
    session->s_snmp_errno = SNMPERR_TOO_LONG;
    return SendOutcome::kTooBig;
  }
  if (netsnmp_transport_send(transport, packet, static_cast<int>(length), &answer->transport_data,
                             &answer->transport_data_length) < 0) {
    session->s_snmp_errno = SNMPERR_BAD_SENDTO;
    session->s_errno = errno;
    return SendOutcome::kFailed;
  }
  return SendOutcome::kSent;
}

}  // namespace ztq::host
