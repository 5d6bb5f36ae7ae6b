// host/state/: the service's SNMP state (engine ID, boots, SNMPv3 users)
// as net-snmp keeps it in the prefix's state directory.
//
// net-snmp rewrites its persistent file (snmp/ztq-snmpd.conf) at every
// store: it moves the old file aside, appends the new lines one by one and
// then deletes the old one, so a full disk or a crash in between leaves a
// short or empty file and the next start a new engine ID. ztq-snmpd takes
// over those three steps (snmp_save_persistent, read_config_store,
// snmp_clean_persistent, which it defines itself): the lines go to a new
// file beside the old one, which is synced and renamed over it only when
// every line was written; otherwise the old file stays as it was and the
// log says why.
//
// Running as root, the new file is given to the owner of the state
// directory (the service's account, whatever account started it), so that
// a start as root never leaves the account a state it cannot read.
#pragma once

#include <string>

namespace ztq::host {

// The number of stores that failed and left the old file in place, for
// tests and the log.
int FailedStores();

}  // namespace ztq::host
