// `ztq-snmpd --create-v3-user NAME`: an SNMPv3 user without its pass phrases
// in the configuration. A "createUser" line goes into the prefix's state
// file (PREFIX/snmp/ztq-snmpd.conf, readable by the service's account only);
// at the next start or reload the service turns it into the user's
// localized keys, and the pass phrases leave the file. With --config, the
// user's access ("rouser NAME priv") is added to the configuration, which
// then holds no secret.
//
// The pass phrases are read from standard input, one a line (the
// authentication one, then the privacy one; a single line serves for both),
// or asked for without echo on a terminal: never from the command line,
// which other accounts can see.
#pragma once

#include <string>

#include "host/daemon/options.h"

namespace ztq::host {

// Adds the user; the exit status (0, 1 when the files cannot be written, 2
// for a wrong name, protocol or pass phrase), with a line that says what
// was done or why not.
int CreateVersion3User(const Options& options);

}  // namespace ztq::host
