// Where the service logs: net-snmp's log handlers, set up from snmpd's -L
// options, and a bound on how often one kind of message is written.
#pragma once

#include <string>

#include "host/daemon/options.h"

namespace ztq::host {

// Applies the -L options with net-snmp's own parser; without any, standard
// error in the foreground (the journal, with each message's priority, when
// standard error is systemd's journal stream) and syslog (facility daemon)
// otherwise. Syslog
// lines carry the ident `ident`. False when an option is refused.
bool SetUpLogging(const Options& options, const char* ident, std::string& why);

// Until the service detaches, its start-up messages also go to standard
// error, so that whoever started it reads why it failed. True when a handler
// was added for that (and must be taken away with StopStartupStderr).
bool AddStartupStderr();
void StopStartupStderr();

// Whether some log handler writes to standard error.
bool LogsToStderr();

}  // namespace ztq::host
