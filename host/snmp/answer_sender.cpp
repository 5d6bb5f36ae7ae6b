#include "host/snmp/answer_sender.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// The head of net-snmp 5.9.3's struct snmp_internal_session (snmp_api.c),
// which no installed header declares: its request list and the hooks given
// to snmp_add_full. Only a session whose known hooks sit where this says is
// given the build hook.
struct InternalSessionHead {
  void* requests;
  void* requestsEnd;
  int (*pre)(netsnmp_session*, netsnmp_transport*, void*, int);
  int (*parse)(netsnmp_session*, netsnmp_pdu*, u_char*, size_t);
  int (*post)(netsnmp_session*, netsnmp_pdu*, int);
  int (*build)(netsnmp_session*, netsnmp_pdu*, u_char*, size_t*);
  int (*reallocBuild)(netsnmp_session*, netsnmp_pdu*, u_char**, size_t*, size_t*);
};

// snmp_build's reverse encoding, with the packet moved to the buffer's
// start, as a realloc build hook returns it; an SNMPv1 or SNMPv2c response
// is encoded alike by the service's own encoder. An SNMPv3 answer that builds
// longer than its msgMaxSize fails as the security model fails one it
// cannot send (SNMPERR_TOO_LONG): net-snmp then answers with its tooBig
// answer and counts it, which it does not for an answer that is built and
// only then found too long.
int BuildFitting(netsnmp_session* session, netsnmp_pdu* pdu, u_char** packet, size_t* length, size_t* offset) {
  *offset = 0;
  if (EncodeResponseAsSnmpBuild(session, pdu, packet, length, offset)) return 0;
  int result = snmp_build(packet, length, offset, session, pdu);
  if (result != 0) return result;
  memmove(*packet, *packet + *length - *offset, *offset);
  if (pdu->command == SNMP_MSG_RESPONSE && pdu->version == SNMP_VERSION_3 && pdu->msgMaxSize > 0 &&
      *offset > static_cast<size_t>(pdu->msgMaxSize)) {
    *offset = 0;
    session->s_snmp_errno = SNMPERR_TOO_LONG;
    return SNMPERR_TOO_LONG;
  }
  return result;
}

}  // namespace

int BuildFittingAnswersOnAgentSessions() {
  int given = 0;
  for (session_list* listed = Sessions; listed != nullptr; listed = listed->next) {
    if (!IsAgentSession(listed) || listed->internal == nullptr) continue;
    auto* head = reinterpret_cast<InternalSessionHead*>(listed->internal);
    // A session that builds its own way (the AgentX master's) is left as
    // it is.
    if (head->pre == netsnmp_agent_check_packet && head->post == netsnmp_agent_check_parse &&
        (head->build != nullptr || head->parse != nullptr))
      continue;
    // As init_master_agent opens an SNMP session (snmp_add with the agent's
    // packet checks, no build hooks).
    if (head->pre != netsnmp_agent_check_packet || head->post != netsnmp_agent_check_parse ||
        (head->reallocBuild != nullptr && head->reallocBuild != BuildFitting)) {
      snmp_log(LOG_WARNING,
               "an agent session is not laid out as net-snmp 5.9.3 lays it out: its too-long SNMPv3 answers are "
               "not kept from net-snmp's send step\n");
      continue;
    }
    head->reallocBuild = BuildFitting;
    ++given;
  }
  return given;
}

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
  // (the agent session's build hook), with the same error.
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
