#include "host/network/trap_forwarder.h"

#include <cstring>

#include "host/snmp/netsnmp_values.h"

namespace ztq::host {

namespace {
const oid kSysUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
const oid kSnmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const oid kSnmpTrapEnterprise[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 3, 0};
const oid kStandardTraps[] = {1, 3, 6, 1, 6, 3, 1, 1, 5};  // coldStart is .1
constexpr int kEnterpriseSpecific = 6;

bool HasCounter64(const TrapRecord& trap) {
  for (const VarBind& bind : trap.bindings)
    if (bind.value.kind == ValueKind::Counter64) return true;
  return false;
}

// Adds the bindings to a variable list, each converted in place from the
// trap's record; a value that cannot be sent goes out as NULL, so the
// binding's name still arrives.
bool AppendBindings(netsnmp_variable_list** list, const TrapRecord& trap) {
  for (const VarBind& bind : trap.bindings) {
    if (bind.name.empty() || bind.name.size() > MAX_OID_LEN) {
      snmp_log(LOG_WARNING, "trap %d: a binding with an unusable name was left out\n", trap.specificTrap);
      continue;
    }
    netsnmp_variable_list* variable = snmp_varlist_add_variable(list, nullptr, 0, ASN_NULL, nullptr, 0);
    if (variable == nullptr || !SetVariableName(variable, {bind.name.data(), bind.name.size()})) return false;
    if (!SetVariableValue(variable, ViewOf(bind.value))) {
      snmp_log(LOG_WARNING, "trap %d: binding %s has a value of type 0x%02x that cannot be sent; sent as NULL\n",
               trap.specificTrap, OidText(bind.name).c_str(), bind.value.rawType);
      snmp_set_var_typed_value(variable, ASN_NULL, nullptr, 0);
    }
  }
  return true;
}

// A copy of `ids` on net-snmp's heap, as a PDU's enterprise.
oid* DuplicateOid(const SubIds& ids) {
  oid copy[MAX_OID_LEN];
  for (size_t i = 0; i < ids.size(); ++i) copy[i] = ids[i];
  return snmp_duplicate_objid(copy, ids.size());
}
}  // namespace

TrapForwarder* TrapForwarder::configuring_ = nullptr;

TrapForwarder::TrapForwarder() = default;

TrapForwarder::~TrapForwarder() {
  CloseSinks();
  if (configuring_ == this) configuring_ = nullptr;
}

void TrapForwarder::InstallConfigHandlers() {
  configuring_ = this;
  unregister_app_config_handler("trapsink");
  register_app_config_handler("trapsink", ParseTrapSinkLine, ReleaseTrapSinks, "host [community [port]]");
}

// Before the configuration is read again: its sinks go with it (the
// command line's are added again after the read).
void TrapForwarder::ReleaseTrapSinks() {
  if (configuring_ != nullptr) configuring_->CloseSinks();
}

// "trapsink HOST [COMMUNITY [PORT]]", as net-snmp reads it.
void TrapForwarder::ParseTrapSinkLine(const char*, char* line) {
  if (configuring_ == nullptr) return;
  char* save = nullptr;
  const char* host = strtok_r(line, " \t\n", &save);
  const char* community = strtok_r(nullptr, " \t\n", &save);
  const char* port = strtok_r(nullptr, " \t\n", &save);
  if (host == nullptr) {
    config_perror("trapsink needs a host");
    return;
  }
  std::string address = host;
  if (port != nullptr) address += std::string(":") + port;
  if (!configuring_->AddV1Sink(address, community != nullptr ? community : "public"))
    config_perror("cannot open the trap sink");
}

bool TrapForwarder::AddV1Sink(const std::string& address, const std::string& community) {
  netsnmp_transport* transport = netsnmp_tdomain_transport_full("snmptrap", address.c_str(), 0, nullptr, nullptr);
  if (transport == nullptr) {
    snmp_log(LOG_ERR, "cannot open the SNMPv1 trap sink %s\n", address.c_str());
    return false;
  }
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.version = SNMP_VERSION_1;
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>(community.c_str()));
  settings.community_len = community.size();
  netsnmp_session* session = snmp_add(&settings, transport, nullptr, nullptr);
  if (session == nullptr) {
    snmp_log(LOG_ERR, "cannot open the SNMPv1 trap sink %s\n", address.c_str());
    return false;
  }
  sinks_.push_back({address, session});
  snmp_log(LOG_INFO, "SNMPv1 traps go to %s\n", address.c_str());
  return true;
}

void TrapForwarder::AddV2Sink(const std::string& address, const std::string& community) {
  std::string line = address + " " + community;
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  snmpd_parse_config_trap2sink("trap2sink", buffer.data());
  snmp_log(LOG_INFO, "SNMPv2c traps go to %s\n", address.c_str());
}

void TrapForwarder::CloseSinks() {
  for (Sink& sink : sinks_) snmp_close(sink.session);
  sinks_.clear();
}

void TrapForwarder::Send(const TrapRecord& trap, const SubIds& fallbackEnterprise) {
  const SubIds& enterprise = trap.enterprise.empty() ? fallbackEnterprise : trap.enterprise;
  if (enterprise.size() + 2 > MAX_OID_LEN) {
    snmp_log(LOG_WARNING, "trap %d not sent: its enterprise is too long\n", trap.specificTrap);
    return;
  }
  SendVersion1(trap, enterprise);
  SendVersion2(trap, enterprise);
}

void TrapForwarder::SendVersion1(const TrapRecord& trap, const SubIds& enterprise) {
  if (sinks_.empty()) return;
  // SNMPv1 cannot carry a Counter64; such a trap is not sent as v1 at all.
  if (HasCounter64(trap)) {
    snmp_log(LOG_WARNING, "trap %d not sent to SNMPv1 sinks: it carries a Counter64\n", trap.specificTrap);
    return;
  }
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
  if (pdu == nullptr) return;
  pdu->enterprise = DuplicateOid(enterprise);
  pdu->enterprise_length = enterprise.size();
  pdu->trap_type = trap.genericTrap;
  pdu->specific_type = trap.specificTrap;
  pdu->time = trap.timeStamp;
  in_addr_t address = agentAddress_.Get();
  std::memcpy(pdu->agent_addr, &address, sizeof pdu->agent_addr);
  if (pdu->enterprise == nullptr || !AppendBindings(&pdu->variables, trap)) {
    snmp_free_pdu(pdu);
    return;
  }
  // snmp_send takes the PDU it sends: every sink but the last gets a copy,
  // the last the PDU itself.
  for (std::size_t i = 0; i < sinks_.size(); ++i) {
    bool last = i + 1 == sinks_.size();
    netsnmp_pdu* outgoing = last ? pdu : snmp_clone_pdu(pdu);
    if (outgoing == nullptr) continue;
    if (snmp_send(sinks_[i].session, outgoing) == 0) {
      snmp_log(LOG_WARNING, "cannot send trap %d to %s\n", trap.specificTrap, sinks_[i].address.c_str());
      snmp_free_pdu(outgoing);
    }
  }
}

void TrapForwarder::SendVersion2(const TrapRecord& trap, const SubIds& enterprise) {
  std::vector<oid> enterpriseOid = ToNetSnmpOid(enterprise);
  std::vector<oid> trapOid;
  if (trap.genericTrap == kEnterpriseSpecific || trap.genericTrap < 0 || trap.genericTrap > kEnterpriseSpecific) {
    trapOid = enterpriseOid;
    trapOid.push_back(0);
    trapOid.push_back(static_cast<oid>(static_cast<std::uint32_t>(trap.specificTrap)));
  } else {
    trapOid.assign(std::begin(kStandardTraps), std::end(kStandardTraps));
    trapOid.push_back(static_cast<oid>(trap.genericTrap + 1));
  }
  netsnmp_variable_list* variables = nullptr;
  u_long upTime = trap.timeStamp;
  bool built =
      snmp_varlist_add_variable(&variables, kSysUpTime, OID_LENGTH(kSysUpTime), ASN_TIMETICKS,
                                reinterpret_cast<u_char*>(&upTime), sizeof upTime) != nullptr &&
      snmp_varlist_add_variable(&variables, kSnmpTrapOid, OID_LENGTH(kSnmpTrapOid), ASN_OBJECT_ID,
                                reinterpret_cast<u_char*>(trapOid.data()), trapOid.size() * sizeof(oid)) != nullptr &&
      AppendBindings(&variables, trap) &&
      snmp_varlist_add_variable(&variables, kSnmpTrapEnterprise, OID_LENGTH(kSnmpTrapEnterprise), ASN_OBJECT_ID,
                                reinterpret_cast<u_char*>(enterpriseOid.data()),
                                enterpriseOid.size() * sizeof(oid)) != nullptr;
  // Trap type -1: the list is already the SNMPv2 notification, with its own
  // sysUpTime.0 first.
  if (built) netsnmp_send_traps(-1, 0, enterpriseOid.data(), enterpriseOid.size(), variables, nullptr, 0);
  snmp_free_varbind(variables);
}

}  // namespace ztq::host
