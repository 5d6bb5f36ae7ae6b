#include "host/daemon/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/snmp/netsnmp.h"

namespace ztq::host {

namespace {

std::optional<unsigned long> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-') return std::nullopt;
  return value;
}

// The entry a number or a name names: getpwuid/getpwnam, getgrgid/getgrnam.
template <typename Entry, typename Id>
const Entry* LookUp(const std::string& text, Entry* (*byNumber)(Id), Entry* (*byName)(const char*)) {
  if (std::optional<unsigned long> number = Number(text)) return byNumber(static_cast<Id>(*number));
  return byName(text.c_str());
}

bool LookUpUser(const std::string& text, Account& account, std::string& why) {
  const passwd* entry = LookUp(text, getpwuid, getpwnam);
  if (entry == nullptr) {
    why = "there is no user " + text;
    return false;
  }
  account.uid = entry->pw_uid;
  account.gid = entry->pw_gid;
  account.name = entry->pw_name;
  account.changeUser = true;
  return true;
}

bool LookUpGroup(const std::string& text, Account& account, std::string& why) {
  const group* entry = LookUp(text, getgrgid, getgrnam);
  if (entry == nullptr) {
    why = "there is no group " + text;
    return false;
  }
  account.gid = entry->gr_gid;
  account.changeGroup = true;
  return true;
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool ResolveAccount(const Options& options, Account& account, std::string& why) {
  // "agentuser" and "agentgroup" leave net-snmp's numbers behind; 0 is root
  // and also "not configured", as for snmpd.
  int configuredUser = netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_USERID);
  int configuredGroup = netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_GROUPID);
  std::optional<std::string> user = options.user;
  if (!user && configuredUser > 0) user = std::to_string(configuredUser);
  std::optional<std::string> group = options.group;
  if (!group && configuredGroup > 0) group = std::to_string(configuredGroup);
  if (user && !LookUpUser(*user, account, why)) return false;
  if (group && !LookUpGroup(*group, account, why)) return false;
  // The user's own group unless one is named.
  if (account.changeUser) account.changeGroup = true;
  return true;
}

bool TakeOnAccount(const Account& account, std::string& why) {
  if (!account.changes()) return true;
  if (geteuid() != 0) {
    // Without root the service can only be what it already is.
    bool same = (!account.changeUser || account.uid == geteuid()) && (!account.changeGroup || account.gid == getegid());
    if (!same) why = "only root can change to another account";
    return same;
  }
  if (account.changeGroup) {
    if (setgid(account.gid) != 0) {
      why = SystemError(("cannot change to group " + std::to_string(account.gid)).c_str());
      return false;
    }
    int groups = account.changeUser ? initgroups(account.name.c_str(), account.gid) : setgroups(1, &account.gid);
    if (groups != 0) {
      why = SystemError("cannot set the supplementary groups");
      return false;
    }
  }
  if (account.changeUser && setuid(account.uid) != 0) {
    why = SystemError(("cannot change to user " + account.name).c_str());
    return false;
  }
  // Root given up for good: it cannot be taken back.
  if (account.changeUser && account.uid != 0 && setuid(0) == 0) {
    why = "root privileges could not be given up";
    return false;
  }
  return true;
}

std::string AccountText(const Account& account) {
  if (!account.changeUser) return "group " + std::to_string(account.gid);
  return account.name + " (uid " + std::to_string(account.uid) + ", gid " + std::to_string(account.gid) + ")";
}

}  // namespace ztq::host
