// The standard groups the service answers when it is the machine's SNMP
// agent, from net-snmp's own MIB modules: the system group (RFC 3418) with
// sysORTable, the snmp group (snmpInPkts, snmpInASNParseErrs, ...), the SNMP
// engine and the message-processing statistics; where SNMPv3 users exist,
// the USM MIB (statistics and users), the VACM MIB and the context counters.
// As an AgentX subagent, all of these are the master's.
#pragma once

#include <string>

namespace ztq::host {

// What the service says about itself, the configuration's sys* directives
// (sysdescr, sysobjectid, sysname, syslocation, syscontact, sysservices)
// having the last word.
struct SystemIdentity {
  std::string description;  // sysDescr
  std::string objectId;     // sysObjectID, dotted
  std::string name;         // sysName
};

// ztqagent's version and the machine: computer name, kernel, architecture;
// sysObjectID under the enterprise; sysName the computer name.
SystemIdentity ServiceIdentity();

// The modules that exist whatever the configuration says, with `identity`
// as their defaults. After init_agent, before init_snmp.
void InitStandardMibs(const SystemIdentity& identity);

// The defaults again, before the configuration is read anew (a reload):
// what the new configuration does not say goes back to them.
void ApplyIdentityDefaults(const SystemIdentity& identity);

// sysObjectID as the system group answers it (dotted, or a name as the
// configuration wrote it): the last "sysobjectid" read, default or
// configured. Empty as an AgentX subagent.
const std::string& AnsweredSysObjectId();

// The SNMPv3 modules, when the configuration read by init_snmp (or the kept
// state) has SNMPv3 users. True when they were set up (once: a reload that
// brings the first users sets them up then).
bool InitVersion3MibsWhenConfigured();

}  // namespace ztq::host
