#include "host/snmp/answer_sender.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ztq::host {

namespace {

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

// Grown by the encoder as answers need; never shrunk.
u_char* buffer = nullptr;
size_t bufferLength = 0;

// snmp_build's reverse encoding, the packet moved to the buffer's start as
// a realloc build hook returns it.
int BuildAtStart(netsnmp_session* session, netsnmp_pdu* pdu, u_char** packet, size_t* length, size_t* offset) {
  *offset = 0;
  int result = snmp_build(packet, length, offset, session, pdu);
  if (result == 0) memmove(*packet, *packet + *length - *offset, *offset);
  return result;
}

bool TooLong(int result, const netsnmp_session* session) {
  return result == SNMPERR_TOO_LONG || session->s_snmp_errno == SNMPERR_TOO_LONG;
}

int BuildFitting(netsnmp_session* session, netsnmp_pdu* pdu, u_char** packet, size_t* length, size_t* offset) {
  int result = BuildAtStart(session, pdu, packet, length, offset);
  if (pdu->command != SNMP_MSG_RESPONSE || pdu->version != SNMP_VERSION_3 || pdu->msgMaxSize <= 0) return result;
  bool fits = result == 0 && *offset <= static_cast<size_t>(pdu->msgMaxSize);
  if (fits || (result != 0 && !TooLong(result, session))) return result;
  // Built again as the tooBig answer; the bindings are the caller's and
  // stay on the PDU (the direct path's are not the C library's to free).
  netsnmp_variable_list* bindings = pdu->variables;
  pdu->variables = nullptr;
  pdu->errstat = SNMP_ERR_TOOBIG;
  pdu->errindex = 0;
  session->s_snmp_errno = 0;
  result = BuildAtStart(session, pdu, packet, length, offset);
  pdu->variables = bindings;
  if (result == 0) snmp_increment_statistic(STAT_SNMPOUTTOOBIGS);
  if (result == 0 && *offset > static_cast<size_t>(pdu->msgMaxSize)) {
    snmp_log(LOG_WARNING, "an SNMPv3 tooBig answer of %zu bytes exceeds the manager's msgMaxSize %ld: not sent\n",
             *offset, pdu->msgMaxSize);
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
  // Built as net-snmp builds it, without the agent session's fitting hook:
  // an answer too long goes to the handler chain, which answers tooBig
  // through that hook and counts it. An SNMPv3 answer larger than its
  // msgMaxSize may already fail to build (the security model's own check).
  size_t length = 0;
  int built = BuildAtStart(session, answer, &buffer, &bufferLength, &length);
  if (built != 0) return TooLong(built, session) ? SendOutcome::kTooBig : SendOutcome::kFailed;
  u_char* packet = buffer;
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
