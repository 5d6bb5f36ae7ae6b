#include "host/service/standard_mibs.h"

#include <sys/utsname.h>

#include <vector>

#include "common/version.h"
#include "host/agents/computer_name.h"
#include "host/snmp/netsnmp.h"

// The module initialisers of net-snmp's MIB-modules library; its headers
// are not installed.
extern "C" {
void init_system_mib(void);
void init_sysORTable(void);
void init_snmp_mib(void);
void init_snmpEngine(void);
void init_snmpMPDStats(void);
void init_usmStats(void);
void init_usmUser(void);
void init_vacm_vars(void);
void init_vacm_context(void);
void init_target_counters(void);
}

namespace ztq::host {

namespace {

// The configuration line of `directive` that the running agent answers with.
config_line* DirectiveHandler(const std::string& directive) {
  const char* type = netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE);
  for (config_line* line = read_config_get_handlers(type); line != nullptr; line = line->next)
    if (line->config_token != nullptr && directive == line->config_token && line->parse_line != nullptr) return line;
  return nullptr;
}

// sysObjectID as the system group answers it: the value of the last
// "sysobjectid" line read, the default or the configuration's. The
// service's own notifications carry it as their enterprise.
std::string sysObjectIdText;
void (*sysObjectIdParser)(const char*, char*) = nullptr;

void RecordSysObjectId(const char* token, char* value) {
  std::string text = value != nullptr ? value : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  sysObjectIdParser(token, value);
  if (!text.empty()) sysObjectIdText = text;
}

void WatchSysObjectId() {
  config_line* line = DirectiveHandler("sysobjectid");
  if (line == nullptr || line->parse_line == RecordSysObjectId) return;
  sysObjectIdParser = line->parse_line;
  line->parse_line = RecordSysObjectId;
}

// A directive's line taken now, before the configuration is read: the
// configuration's own line for the same directive comes later and replaces
// it. (net-snmp's remembered lines would come after the configuration.)
void ReadDefault(const std::string& directive, const std::string& value) {
  if (value.empty()) return;
  if (config_line* line = DirectiveHandler(directive)) {
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    line->parse_line(line->config_token, text.data());
    return;
  }
  snmp_log(LOG_WARNING, "no directive %s to give the default %s\n", directive.c_str(), value.c_str());
}

}  // namespace

SystemIdentity ServiceIdentity() {
  SystemIdentity identity;
  identity.name = ComputerName();
  utsname uts {};
  std::string system = uname(&uts) == 0 ? std::string(uts.sysname) + " " + uts.release + " " + uts.machine : "Linux";
  std::string machine = identity.name.empty() ? "this computer" : identity.name;
  identity.description = "ztqagent " + VersionNumber() + " on " + machine + " (" + system + "), served by ztq-snmpd";
  // ztqSnmpdLinux of ZTQ-AGENT-MIB.
  identity.objectId = "1.3.6.1.4.1." + std::to_string(ZTQ_ENTERPRISE) + ".101.1";
  return identity;
}

void InitStandardMibs(const SystemIdentity& identity) {
  init_system_mib();
  init_sysORTable();
  init_snmp_mib();
  init_snmpEngine();
  init_snmpMPDStats();
  WatchSysObjectId();
  ApplyIdentityDefaults(identity);
}

void ApplyIdentityDefaults(const SystemIdentity& identity) {
  sysObjectIdText = identity.objectId;
  ReadDefault("sysdescr", identity.description);
  ReadDefault("sysobjectid", identity.objectId);
  ReadDefault("sysname", identity.name);
}

const std::string& AnsweredSysObjectId() { return sysObjectIdText; }

bool InitVersion3MibsWhenConfigured() {
  static bool done = false;
  if (done || usm_get_userList() == nullptr) return false;
  done = true;
  init_usmStats();
  init_usmUser();
  init_vacm_vars();
  init_vacm_context();
  init_target_counters();
  return true;
}

}  // namespace ztq::host
