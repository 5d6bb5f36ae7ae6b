// The service's log in systemd's journal, each message with its priority,
// where systemd has connected standard error to the journal (a unit's
// default) and no -L option says otherwise: `journalctl -p err` then shows
// the service's errors, and nothing is written twice.
#pragma once

namespace ztq::host {

// Whether standard error is the journal's stream: JOURNAL_STREAM names its
// device and inode (systemd sets it for the processes of a unit).
bool StandardErrorIsJournal();

// A net-snmp log handler that sends every message to the journal with its
// priority and `ident` as SYSLOG_IDENTIFIER. False when it cannot be added.
bool LogToJournal(const char* ident);

}  // namespace ztq::host
