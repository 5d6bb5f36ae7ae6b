// The account the service runs as once its addresses are open, as snmpd
// does it: the configuration's "agentuser" and "agentgroup" (net-snmp's own
// directives), or the options -u and -g, which take precedence.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "host/daemon/options.h"

namespace ztq::host {

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;       // the user's name, empty when only a group is named
  bool changeUser = false;
  bool changeGroup = false;
  bool changes() const { return changeUser || changeGroup; }
};

// The account named by the options, else by the configuration that
// init_snmp has read. A user without a group runs in the user's own group.
// Nothing to change when neither names one. False when a name is unknown.
bool ResolveAccount(const Options& options, Account& account, std::string& why);

// Takes on the account: the group (and, with a user, the user's
// supplementary groups), then the user. False, and nothing half done that
// matters, when the system refuses.
bool TakeOnAccount(const Account& account, std::string& why);

// "ztqagent (uid 998, gid 998)"
std::string AccountText(const Account& account);

}  // namespace ztq::host
