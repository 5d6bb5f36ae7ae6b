// The service's log in systemd's journal, each message with its priority,
// where systemd has connected standard error to the journal (a unit's
// default) and no -L option says otherwise: `journalctl -p err` then shows
// the service's errors. Each line goes to standard error with the priority
// prefix of sd-daemon(3) ("<3>" for an error, SD_ERR), which the journal
// takes as the line's priority and strips.
#pragma once

#include <string>

namespace ztq::host {

// Whether standard error is the journal's stream: JOURNAL_STREAM names its
// device and inode (systemd sets it for the processes of a unit).
bool StandardErrorIsJournal();

// A net-snmp log handler that writes every message to standard error, each
// line with its priority's prefix. False when it cannot be added.
bool LogToJournal();

// `text` as the journal's stream takes it: "<PRIORITY>" before each line.
std::string WithPriorityPrefixes(int priority, const std::string& text);

}  // namespace ztq::host
