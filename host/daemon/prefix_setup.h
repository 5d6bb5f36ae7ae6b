// The service's prefix (the emulated machine) and, inside it, the directory
// of net-snmp's persistent state (engine ID, boots, users): made when
// missing, handed to the service's account, and checked usable before the
// service goes on. A prefix the service cannot use stops the start.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/daemon/privileges.h"

namespace ztq::host {

struct ServicePrefix {
  std::string path;      // the prefix
  std::string stateDir;  // path/snmp
  std::vector<std::string> created;  // directories this start made
  std::set<std::string> stateBefore;  // what the state directory held before net-snmp read it
};

// The prefix (ZTQ_PREFIX, or the default) and its state directory, made
// when missing (the state directory private to its owner). False when the
// prefix is not a directory or cannot be made, or when the kept SNMP state
// is there but cannot be read and written (a new engine ID and lost users
// otherwise).
bool PreparePrefix(ServicePrefix& prefix, std::string& why);

// The account that owns the prefix (with its own group), as the one to run
// as when the service is started by root without an account to change to:
// the prefix of an installed system is the service account's, a system
// account. Nothing to change when the prefix is root's, its owner has no
// name, or its owner is a person's account (a uid from login.defs' UID_MIN
// on, 1000 unless it says otherwise): root does not become whoever made a
// directory, and the trusted-path check then refuses such a prefix.
Account PrefixOwner(const ServicePrefix& prefix);

// Gives the directories PreparePrefix made, and what net-snmp has made in
// the state directory since, to the account the service is about to change
// to, so that nothing this start made stays root's.
bool HandOverPrefix(const ServicePrefix& prefix, const Account& account, std::string& why);

// As the service runs now: the prefix and its state directory are
// readable, writable and searchable. False names the first that is not.
bool CheckPrefixUsable(const ServicePrefix& prefix, std::string& why);

// The entries directly in the prefix that the service cannot write (left
// by a service that ran under another account), for a warning each.
std::vector<std::string> EntriesNotWritable(const ServicePrefix& prefix);

}  // namespace ztq::host
