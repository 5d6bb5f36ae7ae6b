#include "tests/host/snmp/snmp_client.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/test_prefix.h"

namespace ztq::test {

namespace {

// The library once per process: no configuration or MIB files of the
// machine's or the user's, no persistent state written anywhere that lasts.
void InitializeLibrary() {
  static const bool initialized = [] {
    static TemporaryDirectory state("ztq-manager");
    setenv("MIBS", "", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, state.path().c_str());
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
    init_snmp("ztq-test-manager");
    return true;
  }();
  (void)initialized;
}

bool MakeKey(const std::string& passphrase, u_char* key, size_t* length) {
  *length = USM_AUTH_KU_LEN;
  return generate_Ku(usmHMACSHA1AuthProtocol, USM_AUTH_PROTO_SHA_LEN,
                     reinterpret_cast<u_char*>(const_cast<char*>(passphrase.c_str())), passphrase.size(), key,
                     length) == SNMPERR_SUCCESS;
}

std::string ValueOf(const netsnmp_variable_list* variable) {
  switch (variable->type) {
    case ASN_INTEGER:
      return std::to_string(*variable->val.integer);
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      return std::to_string(static_cast<unsigned long>(*variable->val.integer) & 0xFFFFFFFFul);
    case ASN_COUNTER64:
      return std::to_string((static_cast<unsigned long long>(variable->val.counter64->high) << 32) |
                            variable->val.counter64->low);
    case ASN_OBJECT_ID:
      return NameText(Name(variable->val.objid, variable->val.objid + variable->val_len / sizeof(oid)));
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_BIT_STR:
      return std::string(reinterpret_cast<const char*>(variable->val.string), variable->val_len);
    default:  // NULL and the exceptions carry nothing
      return "";
  }
}

}  // namespace

std::string NameText(const Name& name) {
  std::string text;
  for (unsigned long id : name) text += "." + std::to_string(id);
  return text;
}

std::string RequestText(const RequestPdu& request) {
  std::ostringstream out;
  out << (request.command == SNMP_MSG_GET       ? "GET"
          : request.command == SNMP_MSG_GETNEXT ? "GETNEXT"
          : request.command == SNMP_MSG_SET     ? "SET"
                                                : "GETBULK");
  if (request.command == SNMP_MSG_GETBULK) out << " n=" << request.nonRepeaters << " r=" << request.maxRepetitions;
  for (size_t i = 0; i < request.names.size(); ++i) {
    out << " " << NameText(request.names[i]);
    if (i < request.integers.size()) out << "=" << request.integers[i];
  }
  return out.str();
}

std::string AnswerText(const Answer& answer) {
  if (answer.outcome == Answer::kTimeout) return "timeout\n";
  if (answer.outcome == Answer::kError) return "error: " + answer.error + "\n";
  std::ostringstream out;
  out << "pdu " << answer.command << " status " << answer.errorStatus << " index " << answer.errorIndex << "\n";
  for (const Binding& binding : answer.bindings) {
    out << "  " << NameText(binding.name) << " = type 0x" << std::hex << binding.type << std::dec << ": ";
    bool printable = true;
    for (unsigned char c : binding.value) printable = printable && c >= 0x20 && c < 0x7F;
    if (printable) {
      out << binding.value;
    } else {
      static const char* digits = "0123456789ABCDEF";
      for (unsigned char c : binding.value) out << digits[c >> 4] << digits[c & 15];
    }
    out << "\n";
  }
  return out.str();
}

SnmpClient::SnmpClient(const std::string& peer, const Principal& principal) {
  InitializeLibrary();
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.peername = const_cast<char*>(peer.c_str());
  settings.retries = 0;
  settings.timeout = static_cast<long>(principal.timeoutSeconds * 1000000);
  settings.version = principal.version == 0 ? SNMP_VERSION_1 : principal.version == 3 ? SNMP_VERSION_3 : SNMP_VERSION_2c;
  if (principal.version != 3) {
    settings.community = reinterpret_cast<u_char*>(const_cast<char*>(principal.community.c_str()));
    settings.community_len = principal.community.size();
  } else {
    settings.securityName = const_cast<char*>(principal.user.c_str());
    settings.securityNameLen = principal.user.size();
    settings.securityLevel = principal.authKey.empty()   ? SNMP_SEC_LEVEL_NOAUTH
                             : principal.privKey.empty() ? SNMP_SEC_LEVEL_AUTHNOPRIV
                                                         : SNMP_SEC_LEVEL_AUTHPRIV;
    if (!principal.authKey.empty()) {
      settings.securityAuthProto = usmHMACSHA1AuthProtocol;
      settings.securityAuthProtoLen = USM_AUTH_PROTO_SHA_LEN;
      if (!MakeKey(principal.authKey, settings.securityAuthKey, &settings.securityAuthKeyLen)) {
        error_ = "cannot make the authentication key";
        return;
      }
    }
    if (!principal.privKey.empty()) {
      settings.securityPrivProto = usmAESPrivProtocol;
      settings.securityPrivProtoLen = USM_PRIV_PROTO_AES_LEN;
      if (!MakeKey(principal.privKey, settings.securityPrivKey, &settings.securityPrivKeyLen)) {
        error_ = "cannot make the privacy key";
        return;
      }
    }
    // The msgMaxSize of its requests: the largest message it takes.
    if (principal.msgMaxSize > 0) settings.rcvMsgMaxSize = principal.msgMaxSize;
  }
  // The source address is read as the session's socket is bound.
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CLIENT_ADDR,
                        principal.clientAddress.empty() ? nullptr : principal.clientAddress.c_str());
  session_ = snmp_sess_open(&settings);
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CLIENT_ADDR, nullptr);
  if (session_ == nullptr) error_ = "cannot open a session to " + peer + " as " + principal.label;
}

SnmpClient::~SnmpClient() {
  if (session_ != nullptr) snmp_sess_close(session_);
}

Answer SnmpClient::Ask(const RequestPdu& request) {
  Answer answer;
  netsnmp_pdu* pdu = snmp_pdu_create(request.command);
  if (request.command == SNMP_MSG_GETBULK) {
    pdu->non_repeaters = request.nonRepeaters;
    pdu->max_repetitions = request.maxRepetitions;
  }
  for (size_t i = 0; i < request.names.size(); ++i) {
    std::vector<oid> ids(request.names[i].begin(), request.names[i].end());
    if (request.command == SNMP_MSG_SET) {
      long value = i < request.integers.size() ? request.integers[i] : 0;
      snmp_pdu_add_variable(pdu, ids.data(), ids.size(), ASN_INTEGER, &value, sizeof value);
    } else {
      snmp_add_null_var(pdu, ids.data(), ids.size());
    }
  }
  netsnmp_pdu* response = nullptr;
  int status = snmp_sess_synch_response(session_, pdu, &response);
  if (status == STAT_TIMEOUT) {
    answer.outcome = Answer::kTimeout;
  } else if (status != STAT_SUCCESS || response == nullptr) {
    int library = 0;
    int system = 0;
    char* text = nullptr;
    snmp_sess_error(session_, &system, &library, &text);
    answer.error = text != nullptr ? text : "no answer";
    free(text);
  } else {
    answer.outcome = Answer::kAnswered;
    answer.command = response->command;
    answer.errorStatus = response->errstat;
    answer.errorIndex = response->errindex;
    for (netsnmp_variable_list* v = response->variables; v != nullptr; v = v->next_variable)
      answer.bindings.push_back({Name(v->name, v->name + v->name_length), v->type, ValueOf(v)});
  }
  if (response != nullptr) snmp_free_pdu(response);
  return answer;
}

}  // namespace ztq::test
